// Leaf counts of the move tree the search visits: at every node the staged
// picker from StageGenCaptures (StageGenEvasions in check, killers cleared)
// with the legality filter applied.  prepare fills the evaluation block before
// each node's moves are generated (the search evaluates; tests may fill the
// attack maps).
#pragma once
#include "core/types.h"

using PerftPrepare = void (*)();

// Evaluate(), as the search calls it.
void PerftEvaluate();

struct PerftStats {
  u64 leaves = 0;
  u64 illegal = 0;  // moves after which the own king stood attacked (verify only)
};

// Counts the leaves at depth (0 gives 1; bounded by the state stack).  With
// verify, every move is also made at the last ply and each move that leaves
// the own king attacked is counted in illegal.
PerftStats Perft(int depth, PerftPrepare prepare = PerftEvaluate, bool verify = false);

// Perft below each root move: report(move, leaves) in the picker's order;
// returns the total.
u64 Divide(int depth, void (*report)(int move, u64 leaves), PerftPrepare prepare = PerftEvaluate);
