// Process start-up, the restart point and EngineState, the process-wide
// control record that the driver, the searches and the option handlers share.
#pragma once
#include "core/types.h"

// Values noted "NewGame: x" are what NewGame sets; the others it keeps.
struct EngineStateRecord {
  // Role and machine.
  bool IsChild = false;        // started as a child ("child <master pid> <slot>")
  i32 MasterPid = 0;           // the number in every shared object name
  i32 SlotIndex = 0;           // 0 in the master, 1..15 in a child
  u32 OwnPid = 0;              // written into the children's command lines
  bool HasPopcnt = false;      // selects the evaluation build
  i32 ProcessorCount = 1;      // logical processors this process may use
  i32 ProcessCount = 1;        // processes that search together (option Threads)
  i32 RequestedProcessCount = 0;  // Threads value asked for by setoption
  // Hash tables.
  i64 HashEntries = 1048576;   // 16-byte entries of the main hash table (16 MB)
  i64 HashMask = 1048572;      // HashEntries - 4
  bool ReallocateHash = true;  // (re)allocate and clear the tables at the next pass
  bool LargePages = true;      // option Large memory pages
  i32 StartCount = 0;          // completed passes through the start sequence
  int ChildHandles[16] = {};   // child process ids by slot 1..15 (master only)
  int InputHandle = 0;         // standard input (descriptor 0), read by the input poll
  bool InputIsConsole = false; // standard input is a terminal rather than a pipe
  // Options.
  i32 MultiPV = 1;             // NewGame: 1 on the first NewGame only
  bool PonderOption = false;
  bool CPUTimeOption = false;
  bool PVHashOption = true;
  bool AspirationOption = true;
  // Search control.
  volatile bool Stop = false;       // NewGame: false; the running search must end
  volatile bool Searching = false;  // NewGame: false; a search started by go is running
  bool Infinite = false;            // NewGame: true; no time limit applies
  bool MoveTimeGiven = false;       // go carried movetime
  bool SearchMovesGiven = false;    // NewGame: false
  Move SearchMoves[256] = {};
  i32 SearchMoveCount = 0;
  i32 HardLimit = 0;                // NewGame: 0 (ms)
  i32 SoftLimit = 0;                // NewGame: 0 (ms)
  i32 DepthLimit = 0;               // NewGame: 128 (half-plies)
  i64 StartTick = 0;                // tick when go arrived (32-bit tick)
  i64 LastFlushTick = 0;
  i32 ClockBank = 0;                // NewGame: 0x1FFFFFFF (unset)
  i32 IncrementBank = 0;            // NewGame: 0x1FFFFFFF (unset)
  bool Verbose = false;             // NewGame: true; info lines are printed
  char PendingText[512] = {};       // latest "info currmove" line
  // Root statistics.
  Move BestMove = 0;                // NewGame: 0
  i32 BestScore = 0;                // NewGame: 0
  i32 PrevScore = 0;
  i32 LastDepth = 0;                // NewGame: 128 (no previous search)
  i32 LastIterationTime = 0;        // NewGame: 0
  bool ScoreDropped = false;        // NewGame: false (and the three below)
  bool FirstMoveFailedLow = false;
  bool BestMoveChanged = false;
  bool BestMoveStable = false;
  i32 SingularLevel = 0;            // NewGame: 0
};

extern EngineStateRecord EngineState;

// Set when ucinewgame or Clear Hash arrives during a search: the reset waits
// until the search has unwound (NewGame clears it).
extern bool NewGamePending;

// Thrown by setoption after storing a setting that needs new hash tables or a
// new number of processes; caught at the restart point of ProcessStartup.
struct RestartRequest {};

[[noreturn]] void ProcessStartup(int argc, char** argv);

// Start-up for tools and tests: processor features, the precomputed tables
// (this process acting as master) and a new game, without the command loop.
void InitStandalone();

// Resets the game: gain and history tables, ply stack, hash (when asked and
// master), start position and the search-control fields.
void NewGame(bool clearHash);

// Processes that search together by default: one per processor up to 16, one
// per core on a hyper-threaded machine, at least 1.
int DefaultProcessCount(int processors, bool hyperThreaded);
