// Process start-up (master and child), the restart point and NewGame.
#include "driver/engine.h"

#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "core/ordering.h"
#include "core/pst.h"
#include "core/tables.h"
#include "core/text.h"
#include "driver/uci.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "parallel/process.h"
#include "parallel/shared.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/helping.h"
#include "search/history.h"
#include "search/output.h"
#include "search/root.h"
#include "search/timeman.h"

i32 StartCount = 0;
bool NewGamePending = false;

// Named shared memory the tables of a start take beside the shared area: the
// attack and material tables (5 MB), the PV hash (16 MB) and a main table of
// the default 16 MB, with some to spare.
constexpr uint64_t TablesRoom = uint64_t(40) << 20;

int DefaultProcessCount(int processors, bool hyperThreaded) {
  int count = processors < 16 ? processors : 16;
  if (hyperThreaded && processors / 2 < count) count = processors / 2;
  return count < 1 ? 1 : count;
}

void InitStandalone() {
  HasPopcnt = CpuHasPopcnt();
  ProcessRole.OwnPid = u32(OwnProcessId());
  ProcessRole.MasterPid = int(ProcessRole.OwnPid);
  InitTables(true, ProcessRole.MasterPid);
  InitMaterialTable(true, ProcessRole.MasterPid);
  InitPST();
  ExecuteWaitingCommands = ExecuteWaitingInput;
  // Once per process, or again when a test left another size behind; on
  // ordinary pages, so that a tool's output carries no large-page notice.
  if (MappedHashEntries() != HashEntries) {
    const bool largePages = LargePages;
    LargePages = false;
    AllocateHash();
    LargePages = largePages;
  }
  NewGame(true);
}

void NewGame(bool clearHash) {
  ClearMoveStatistics();
  AnnounceNewGame();
  if (clearHash && !ProcessRole.IsChild) {
    HashDate = 1;
    // A child that has not yet noticed the end of the last search would store
    // that search's entries into the cleared tables.
    WaitForIdleChildren(1000);
    ClearUsedHashTables();  // a table just created is zero already
  }
  // The start position with a new date; the tables stay as unused as they
  // are until a position is set up or a search runs.
  ReadFen(StartFen);
  AdvanceHashDate();
  ResetSearchLimits();
  ResetClockBanks();
  ResetRootStats();
  SearchOutput.Verbose = true;
  if (StartCount == 0) SearchOptions.MultiPV = 1;
  Nodes = 0;
  NewGamePending = false;
}

namespace {

// A child's hash table size and process count, from the master's header.
void ReadMastersHeader() {
  HashEntries = ReadSharedHeader();
  HashMask = HashEntries - 4;
}

// Role from the command line: "child <master pid> <slot>" makes a child.
void ReadRole(int argc, char** argv) {
  ProcessRoleRecord& role = ProcessRole;
  role.OwnPid = u32(OwnProcessId());
  if (argc >= 2 && strncmp(argv[1], "child", 5) == 0) {
    role.IsChild = true;
    role.MasterPid = argc > 2 ? ParseDecimal(argv[2]) : 0;
    role.SlotIndex = argc > 3 ? ParseDecimal(argv[3]) : 0;
    // The slot indexes the shared slots and the names: refuse what cannot be one.
    if (role.MasterPid <= 0 || role.SlotIndex < 1 || role.SlotIndex > 15) ExitProgram(1);
  } else {
    role.IsChild = false;
    role.MasterPid = int(role.OwnPid);
    role.SlotIndex = 0;
  }
}

// Entered after setoption unwound to the restart point: the master's split
// points are closed, its children ended and the shared slots cleared; new
// children are started by the pass that follows.
void RestartSequence() {
  ProcessRoleRecord& role = ProcessRole;
  ResetSharedArea();
  if (role.RequestedProcessCount != 0) role.ProcessCount = role.RequestedProcessCount;
  WriteSharedHeader(HashEntries);
}

// Steps from the hash tables on: run on the first pass and after every restart.
void StartPass() {
  const ProcessRoleRecord& role = ProcessRole;
  // Hash tables: the master (re)creates them when ReallocateHash is set, a
  // child maps the master's with the size in the shared area's header.
  if (role.IsChild) ReadMastersHeader();
  if (role.IsChild || ReallocateHash) AllocateHash();
  if (!role.IsChild) WriteSharedHeader(HashEntries);
  NewGame(ReallocateHash);
  // Children for slots 1..ProcessCount-1.
  StartMissingChildren();
  if (StartCount == 0 && !role.IsChild) {
    SearchOutput.InputIsConsole = InputIsConsole();
    fflush(nullptr);
    printf("Vesk V375 x64\n");
    if (!SharedArea)
      printf("info string the memory shared between the processes could not be had: one process searches\n");
    fflush(stdout);
  }
  StartCount++;
}

}  // namespace

void ProcessStartup(int argc, char** argv) {
  ProcessRoleRecord& role = ProcessRole;
  // Output is unbuffered before anything is printed; lines are flushed anyway.
  setvbuf(stdout, nullptr, _IONBF, 0);

  HasPopcnt = CpuHasPopcnt();
  const bool hyperThreadingBit = CpuHasHyperThreadingBit();
  ReadRole(argc, argv);
  if (!role.IsChild) SweepStaleSharedObjects();
  const bool hyperThreaded = !role.IsChild && hyperThreadingBit && MachineIsHyperThreaded();

  // Children end with their master (arranged when they are started).  Every
  // process runs at the priority and on the processors the engine was started
  // with, and the system places it.
  role.ProcessorCount = LogicalProcessorCount();
  role.ProcessCount = DefaultProcessCount(role.ProcessorCount, hyperThreaded);

  // The shared area and its split-point locks.  Without them the master
  // searches alone; a child cannot help and ends.  The master leaves the
  // tables created after the area room of their own: where named shared
  // memory is small (a container's 64 MB /dev/shm), the area would leave too
  // little for them, and the engine could not start.
  const bool roomForArea = role.IsChild || SharedObjectRoomBytes() >= sizeof(SharedAreaRecord) + TablesRoom;
  if (!roomForArea || !OpenSharedArea()) {
    if (role.IsChild) ExitProgram(1);
    role.ProcessCount = 1;
  }
  if (role.IsChild) ReadMastersHeader();

  InitTables(!role.IsChild, role.MasterPid);
  InitMaterialTable(!role.IsChild, role.MasterPid);
  InitPST();
  ExecuteWaitingCommands = ExecuteWaitingInput;

  // The restart point: setoption throws RestartRequest, which lands here.
  bool restarting = false;
  for (;;) {
    try {
      if (restarting) RestartSequence();
      restarting = false;
      StartPass();
      for (;;) {
        if (role.IsChild)
          HelperIdleLoop();
        else
          ReadCommand();
      }
    } catch (const RestartRequest&) {
      restarting = true;
    }
  }
}
