// Process start-up (master and child), the restart point, NewGame and the
// engine state record.
#include "driver/engine.h"

#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "core/tables.h"
#include "driver/search.h"
#include "driver/uci.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/history.h"

EngineStateRecord EngineState;
bool NewGamePending = false;

int DefaultProcessCount(int processors, bool hyperThreaded) {
  int count = processors < 16 ? processors : 16;
  if (hyperThreaded && processors / 2 < count) count = processors / 2;
  return count < 1 ? 1 : count;
}

void InitStandalone() {
  EngineState.HasPopcnt = CpuHasPopcnt();
  EngineState.OwnPid = u32(OwnProcessId());
  EngineState.MasterPid = int(EngineState.OwnPid);
  InitTables(true, EngineState.MasterPid);
  InitMaterialTable(true, EngineState.MasterPid);
  InitPST();
  // Once per process, or again when a test left another size behind; on
  // ordinary pages, so that a tool's output carries no large-page notice.
  if (MappedHashEntries() != EngineState.HashEntries) {
    const bool largePages = EngineState.LargePages;
    EngineState.LargePages = false;
    AllocateHash();
    EngineState.LargePages = largePages;
  }
  NewGame(true);
}

void NewGame(bool clearHash) {
  EngineStateRecord& e = EngineState;
  memset(Gain, 0, sizeof Gain);
  for (auto& row : History)
    for (u16& h : row) h = 1;
  memset(static_cast<void*>(&StateStack[1]), 0, sizeof(PlyState) * (StackSize - 1));
  if (clearHash && !e.IsChild) {
    HashDate = 1;
    ClearHashTables();
  }
  ReadFen(StartFen);
  e.Stop = false;
  e.Searching = false;
  e.Infinite = true;
  e.SearchMovesGiven = false;
  e.HardLimit = 0;
  e.SoftLimit = 0;
  e.DepthLimit = 128;
  e.ClockBank = 0x1FFFFFFF;
  e.IncrementBank = 0x1FFFFFFF;
  e.Verbose = true;
  e.BestMove = 0;
  e.BestScore = 0;
  e.LastDepth = 128;
  e.LastIterationTime = 0;
  e.ScoreDropped = false;
  e.FirstMoveFailedLow = false;
  e.BestMoveChanged = false;
  e.BestMoveStable = false;
  e.SingularLevel = 0;
  if (e.StartCount == 0) e.MultiPV = 1;
  Nodes = 0;
  NewGamePending = false;
}

namespace {

u64 AllProcessorsMask() {
  int n = EngineState.ProcessorCount;
  return n >= 64 ? ~u64(0) : (u64(1) << n) - 1;
}

// Role from the command line: "child <master pid> <slot>" makes a child.
void ReadRole(int argc, char** argv) {
  EngineStateRecord& e = EngineState;
  e.OwnPid = u32(OwnProcessId());
  if (argc >= 2 && strncmp(argv[1], "child", 5) == 0) {
    e.IsChild = true;
    e.MasterPid = argc > 2 ? ParseDecimal(argv[2]) : 0;
    e.SlotIndex = argc > 3 ? ParseDecimal(argv[3]) : 0;
    // The slot indexes the shared slots and the names: refuse what cannot be one.
    if (e.MasterPid <= 0 || e.SlotIndex < 1 || e.SlotIndex > 15) ExitProgram(1);
  } else {
    e.IsChild = false;
    e.MasterPid = int(e.OwnPid);
    e.SlotIndex = 0;
  }
}

// With several processes each is bound to one processor, spread over the
// cores: slot s takes processor s (odd count) or 2s (even count).
void PlaceProcess() {
  const EngineStateRecord& e = EngineState;
  int n = e.ProcessorCount;
  int processor = n % 2 ? e.SlotIndex : 2 * e.SlotIndex;
  if (processor >= n) processor = (processor + 1) % n;
  if (processor > n - 1) processor = n - 1;
  // Binding pays only when several processes really search together; a lone
  // master bound to processor 0 would share it with every other program there.
  if (e.ProcessCount > 1 && SplittingEnabled()) SetProcessAffinity(u64(1) << processor);
}

// Entered after setoption unwound to the restart point.
void RestartSequence() {
  EngineStateRecord& e = EngineState;
  // Closing the master's split points, waiting for the children to go idle,
  // ending them and clearing the shared slots come with the parallel search;
  // so does writing HashEntries and ProcessCount into the shared header.
  if (e.RequestedProcessCount != 0) e.ProcessCount = e.RequestedProcessCount;
  SetProcessAffinity(e.ProcessCount > 1 && SplittingEnabled() ? u64(1) : AllProcessorsMask());
}

// Steps from the hash tables on: run on the first pass and after every restart.
void StartPass() {
  EngineStateRecord& e = EngineState;
  // Hash tables: the master (re)creates them when ReallocateHash is set, a
  // child maps the master's.  A child takes HashEntries and ProcessCount from
  // the shared area's header, which comes with the parallel search; until then
  // it maps the tables with the values it has.
  if (e.IsChild || e.ReallocateHash) AllocateHash();
  NewGame(e.ReallocateHash);
  // Starting the children for slots 1..ProcessCount-1 comes with the parallel search.
  if (e.StartCount == 0 && !e.IsChild) {
    e.InputHandle = 0;
    e.InputIsConsole = InputIsConsole();
    fflush(nullptr);
    printf("Vesk V375 x64\n");
    fflush(stdout);
  }
  e.StartCount++;
}

}  // namespace

void ProcessStartup(int argc, char** argv) {
  EngineStateRecord& e = EngineState;
  // Output is unbuffered before anything is printed; lines are flushed anyway.
  setvbuf(stdout, nullptr, _IONBF, 0);

  e.HasPopcnt = CpuHasPopcnt();
  const bool hyperThreadingBit = CpuHasHyperThreadingBit();
  ReadRole(argc, argv);
  if (!e.IsChild) SweepStaleSharedObjects();
  const bool hyperThreaded = !e.IsChild && hyperThreadingBit && MachineIsHyperThreaded();

  // Children end with their master (arranged when they are started) and run
  // at idle priority.
  if (e.IsChild) SetIdlePriority();

  e.ProcessorCount = LogicalProcessorCount();
  e.ProcessCount = DefaultProcessCount(e.ProcessorCount, hyperThreaded);
  PlaceProcess();

  // The shared area and its split-point locks come with the parallel search.

  InitTables(!e.IsChild, e.MasterPid);
  InitMaterialTable(!e.IsChild, e.MasterPid);
  InitPST();

  // The restart point: setoption throws RestartRequest, which lands here.
  bool restarting = false;
  for (;;) {
    try {
      if (restarting) RestartSequence();
      restarting = false;
      StartPass();
      for (;;) {
        if (e.IsChild)
          IdleLoop();
        else
          ReadCommand();
      }
    } catch (const RestartRequest&) {
      restarting = true;
    }
  }
}
