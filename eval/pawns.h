// Pawn structure terms and the per-process pawn hash (always replace).
#pragma once
#include "core/types.h"

struct PawnEntry {
  u64 pawn_key;
  i32 white_shelter;  // shelter and storm penalty of the white king
  i32 black_shelter;
  u8 white_pawns_light, black_pawns_light;  // SquareWeight sums by square colour
  u8 white_pawns_dark, black_pawns_dark;
  u8 white_passers, black_passers;          // bit f: a passed pawn on file f
  u8 white_draw, black_draw;                // draw factors
  i32 pawn_score;                           // packed pawn-structure score
};

constexpr int PawnHashSize = 1 << 20;
extern PawnEntry PawnHash[PawnHashSize];
extern PawnEntry* PawnSlot;  // entry of the position being evaluated

inline PawnEntry* PawnHashSlot(u64 pawnKey) { return &PawnHash[pawnKey & (PawnHashSize - 1)]; }

// Fills *PawnSlot for the position on the board.
template <bool Hw> void EvalPawns();
