// Process start-up, the restart point and EngineState, the process-wide
// control record that the driver, the searches and the option handlers share.
#pragma once
#include "core/types.h"

struct EngineStateRecord {
  // Role and machine.
  bool IsChild = false;
  i32 MasterPid = 0;
  i32 SlotIndex = 0;
  u32 OwnPid = 0;
  bool HasPopcnt = false;
  i32 ProcessorCount = 1;
  i32 ProcessCount = 1;
  i32 RequestedProcessCount = 0;
  // Hash tables.
  i64 HashEntries = 1048576;
  i64 HashMask = 1048572;
  bool ReallocateHash = true;
  bool LargePages = true;
  i32 StartCount = 0;
  int ChildHandles[16] = {};  // child process ids by slot (master only)
  bool InputIsConsole = false;
  // Options.
  i32 MultiPV = 1;
  bool PonderOption = false;
  bool CPUTimeOption = false;
  bool PVHashOption = true;
  bool AspirationOption = true;
  // Search control.
  volatile bool Stop = false;
  volatile bool Searching = false;
  bool Infinite = false;
  bool MoveTimeGiven = false;
  bool SearchMovesGiven = false;
  Move SearchMoves[256] = {};
  i32 SearchMoveCount = 0;
  i32 HardLimit = 0;
  i32 SoftLimit = 0;
  i32 DepthLimit = 0;
  i64 StartTick = 0;
  i64 LastFlushTick = 0;
  i32 ClockBank = 0;
  i32 IncrementBank = 0;
  bool Verbose = false;
  char PendingText[512] = {};
  // Root statistics.
  Move BestMove = 0;
  i32 BestScore = 0;
  i32 PrevScore = 0;
  i32 LastDepth = 0;
  i32 LastIterationTime = 0;
  bool ScoreDropped = false;
  bool FirstMoveFailedLow = false;
  bool BestMoveChanged = false;
  bool BestMoveStable = false;
  i32 SingularLevel = 0;
};

extern EngineStateRecord EngineState;

[[noreturn]] void ProcessStartup(int argc, char** argv);

// Start-up for tools and tests: processor features, the precomputed tables
// (this process acting as master) and a new game, without the command loop.
void InitStandalone();

// Resets the game: gain and history tables, ply stack, hash (when asked and
// master), start position and the search-control fields.
void NewGame(bool clearHash);
