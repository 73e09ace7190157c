// The principal variation rebuilt from the hash tables, shared by the search
// output lines, and the score text of those lines.
#pragma once
#include "core/types.h"

// The variation being built: at most 64 moves and a 0 that ends it.
extern Move PVLine[65];
extern i32 PVLength;    // moves in PVLine so far
extern i32 PVCapacity;  // moves wanted (never more than 64 are taken)

// Appends the hash moves from Current on to PVLine, playing each one and
// taking it back; stops at capacity, at a position with no usable hash move
// (none, or one that cannot be played here), at a repetition and before the
// ply stack runs out.
void ExtractPV();

// "mate " or "cp " and the number printed after it.
struct ScoreText {
  const char* prefix;
  int value;
};
ScoreText ScoreToText(int score);

// Nodes per second after ms milliseconds; 0 at 0 ms.
i64 NodesPerSecond(u64 nodes, u32 ms);
