// The go command, the time check, the search result lines, the EPD test and
// the child's idle loop, as the command loop and the start sequence call them.
#pragma once
#include <cstdio>

#include "core/types.h"

// Thrown by InputPoll to abandon the running search; caught at the search's
// abort point (the driver, or the EPD test).
struct SearchAbort {};

// Nodes at the last input poll made by a search.
extern i64 LastPollNodes;

// During a search: reads waiting commands, prints the current-move line now
// and then, and throws SearchAbort when Stop is set or time is up.
void InputPoll(bool hardOnly);

// Runs one search from Current and prints its result.
void IterativeDeepening();

// go ...: sets the limits and searches; returns when the search has ended.
void GoCommand(const char* line);
// True when the search should stop now (elapsed ms since go).
bool TimeCheck(int elapsed, bool hardOnly);
// True when the root of the last search had exactly one legal move.
bool RootHasSingleMove();
// "info nodes ... score cp ..." and "bestmove ..." for the last search.
void ReportBestMove();
// One info line for the single-line search: depth as printed (half-plies / 2),
// the window the score was searched in (bound words), the principal variation
// from BestMove (or the first root move) on.
void SearchInfo(int depth, int alpha, int beta, int score);
// One info line per line of MultiPVList; lines after searchedIndex still hold
// the previous iteration and print depth - 1.
void MultiPVInfo(int depth, int searchedIndex);
// epd ms: searches every position of the open file for ms milliseconds and
// prints a summary line per position; closes the file.
void RunEpdTest(int ms, FILE* file);
// One pass of a child's wait for split points to help at.
void IdleLoop();
