// Command handlers called by the UCI loop.
#pragma once
#include <cstdio>

#include "search/timeman.h"

// position [startpos | fen <FEN>] [moves ...]
void PositionCommand(const char* line);

// go ...: sets the limits and searches; returns when the search has ended.
void GoCommand(const char* line);
// The limits of a go line, from those of no search: Infinite,
// MoveTimeGiven, SearchMoves, DepthLimit, NodeLimit and MateLimit read from
// the line, HardLimit and SoftLimit (and the CPUTime banks) and Pondering set
// by the time management.
SearchLimitsRecord GoLimits(const char* line);

// epd ms: searches every position of the open file for ms milliseconds and
// prints a summary line per position; closes the file.
void RunEpdTest(int ms, FILE* file);
