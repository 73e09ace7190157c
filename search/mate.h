// A mate score checked by a search of its own: every legal move to a fixed
// number of plies, no hash table and no pruning, so that the mate distance it
// finds counts from the current position whatever the tables remember.
#pragma once
#include "core/types.h"

// Scores beyond this are mates (the ply of the mate below MateValue).
constexpr int MateThreshold = 30000;

inline bool IsMateScore(int score) { return score > MateThreshold || score < -MateThreshold; }

// The true mate score of Current when a mate within plies plies can be shown
// within nodeBudget nodes (searched 1, 2, ... plies deep); else 0.
int ProveMate(int plies, i64 nodeBudget);

// A mate score (from the tables, of an earlier search) as far as it can be
// vouched for now: the proven score of Current when a mate within a few
// plies more than the claim can be shown within nodeBudget nodes, else the
// score brought inside the centipawn range (MateThreshold), which no longer
// reads as a mate.  Any other score is returned as it is.
int VouchedScore(int score, i64 nodeBudget);

template <int Us> int ProveMate(int plies, i64 nodeBudget);
