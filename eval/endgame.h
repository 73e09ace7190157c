// Endgame knowledge: scale rules for the side ahead, run by the evaluation
// after material, phase, fifty-move damping and the pawn draw factor.
#pragma once
#include "core/types.h"
#include "eval/pawns.h"

// score: the evaluation so far from White's view (White ahead when > 0);
// sc: the scale 0..15.  The rules for the side ahead may change score and
// lower sc.  Reads the board and Current (passer, att, turn).
template <bool Hw> void EndgameRules(int& score, int& sc, u32 materialEntry, const PawnEntry& pawns);
