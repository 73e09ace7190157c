// Placeholder until the go command, time control and input polling land.
#include "driver/engine.h"
#include "driver/search.h"

i64 LastPollNodes;

void GoCommand(const char*) { IterativeDeepening(); }

void InputPoll(bool) {}

bool TimeCheck(int, bool) { return false; }
