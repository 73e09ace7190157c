// Placeholder until the go command, time control and input polling land:
// every go searches one ply.
#include "driver/engine.h"
#include "driver/search.h"
#include "platform/platform.h"

i64 LastPollNodes;

void GoCommand(const char*) {
  EngineStateRecord& e = EngineState;
  e.Infinite = true;
  e.MoveTimeGiven = false;
  e.SearchMovesGiven = false;
  e.SearchMoveCount = 0;
  e.Stop = false;
  e.DepthLimit = 4;
  e.StartTick = e.LastFlushTick = TickCount();
  e.Searching = true;
  IterativeDeepening();
}

void InputPoll(bool) {}

bool TimeCheck(int, bool) { return false; }
