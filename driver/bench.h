// The search benchmark and signature: fixed-depth searches of the bench
// positions in one process, each from a new game.  The total node count is
// the search's signature: a change that should not alter the search must not
// alter it.
#pragma once
#include "core/types.h"

// The bench positions (tests/data/bench.epd, built into the program).
extern const char* const BenchPositions[];
extern const int BenchPositionCount;

// Plies searched when no depth is given, and the most the ply stack allows.
constexpr int BenchDefaultPlies = 9;
constexpr int MaxBenchPlies = 60;

// From a new game, the position fen searched by full-window root searches of
// 1, 2, ... plies, without output or input polls; returns the nodes
// searched, or -1 when the FEN cannot be read.
i64 BenchSearch(const char* fen, int plies);

// vesk bench [depth]: one line per position, then "Nodes searched  : N" and
// "Nodes/second    : N".  Returns the exit code.
int RunBench(int plies);
