// Command handlers called by the UCI loop.
#pragma once
#include <cstdio>

// position [startpos | fen <FEN>] [moves ...]
void PositionCommand(const char* line);

// go ...: sets the limits and searches; returns when the search has ended.
void GoCommand(const char* line);
// The steps of go before the search starts: resets the search limits, reads
// Infinite, MoveTimeGiven, SearchMoves, DepthLimit, NodeLimit and MateLimit
// from the line and has the time management set HardLimit and SoftLimit (and
// the CPUTime banks) and Pondering.
void SetGoLimits(const char* line);

// epd ms: searches every position of the open file for ms milliseconds and
// prints a summary line per position; closes the file.
void RunEpdTest(int ms, FILE* file);
