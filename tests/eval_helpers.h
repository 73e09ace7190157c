// Helpers shared by the evaluation tests: the evaluation in either
// population-count build, the pawn entry of the board in both builds, the
// evaluation block as the passed-pawn, threat and endgame terms see it, a
// readable packed score, and random boards written as FEN text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/tables.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "tests/board_helpers.h"

// The evaluation of the position on the board with one population-count
// build, forced to do the work; side to move's view.
inline int EvalWith(bool hw) {
  Current->eval_key = 0;
  if (hw)
    EvaluateWith<true>();
  else
    EvaluateWith<false>();
  return Current->score;
}

// The intermediate values of the final corrections for the position on the
// board (false when its material is outside the table).
inline bool DetailWith(bool hw, EvalDetail* detail) {
  return hw ? EvaluateDetail<true>(detail) : EvaluateDetail<false>(detail);
}
inline EvalDetail DetailWith(bool hw) {
  EvalDetail d{};
  DetailWith(hw, &d);
  return d;
}

// The pawn entry of the position on the board, computed with the software
// count and (when the processor has it) the hardware count, which must agree.
inline PawnEntry PawnsOfBoard() {
  PawnEntry soft{}, hard{};
  PawnSlot = &soft;
  EvalPawns<false>();
  if (HasPopcnt) {
    PawnSlot = &hard;
    EvalPawns<true>();
    EXPECT_EQ(soft.pawn_key, hard.pawn_key);
    EXPECT_EQ(soft.pawn_score, hard.pawn_score);
    EXPECT_EQ(soft.white_shelter, hard.white_shelter);
    EXPECT_EQ(soft.black_shelter, hard.black_shelter);
    EXPECT_EQ(soft.white_draw, hard.white_draw);
    EXPECT_EQ(soft.black_draw, hard.black_draw);
    EXPECT_EQ(soft.white_passers, hard.white_passers);
    EXPECT_EQ(soft.black_passers, hard.black_passers);
  }
  PawnSlot = PawnHashSlot(Current->pawn_key);
  return soft;
}

inline PawnEntry PawnsOf(const std::string& fen) {
  if (!LoadFen(fen)) return PawnEntry{};
  return PawnsOfBoard();
}

// Attack set of the piece of code c on square s with the board's occupancy.
inline u64 PieceAttacks(int c, int s) {
  const u64 occ = Occupied();
  if (IsPawn(c)) return PawnAtt[c & 1][s];
  if (IsKnight(c)) return KnightAtt[s];
  if (IsBishop(c)) return BishopAttacks(s, occ);
  if (IsRook(c)) return RookAttacks(s, occ);
  if (IsQueen(c)) return QueenAttacks(s, occ);
  return KingAtt[s];
}

// Fills att, patt and passer of Current as the evaluation does: every square
// attacked by each side, the pawn attacks, and for each passer file of the
// pawn entry the frontmost pawn of that colour.
inline void FillEvalBlock(const PawnEntry& pawns) {
  for (int colour = 0; colour < 2; colour++) Current->att[colour] = Current->patt[colour] = 0;
  for (int s = 0; s < 64; s++) {
    const int c = Board.square[s];
    if (!c) continue;
    Current->att[c & 1] |= PieceAttacks(c, s);
    if (IsPawn(c)) Current->patt[c & 1] |= PawnAtt[c & 1][s];
  }
  Current->passer = 0;
  for (int f = 0; f < 8; f++) {
    const u64 w = Board.bb[WhitePawn] & File[f], b = Board.bb[BlackPawn] & File[f];
    if ((pawns.white_passers >> f & 1) && w) Current->passer |= Bit(Msb(w));
    if ((pawns.black_passers >> f & 1) && b) Current->passer |= Bit(Lsb(b));
  }
}

// Runs the steps of the evaluation before the passed pawns (attack maps,
// piece terms, bishops) with the given pawn entry, leaving the evaluation
// block as the passed-pawn and threat terms see it.
inline void PrepareTerms(const std::string& fen, EvalInfo& ei, const PawnEntry& pe) {
  LoadFen(fen);
  PrepareEval(ei);
  EvalPieces<White, false>(ei);
  Current->xray[Black] = 0;
  EvalPieces<Black, false>(ei);
  EvalBishops<White, false>(ei, pe);
  EvalBishops<Black, false>(ei, pe);
}

inline std::string Packed(i32 p) {
  char text[32];
  snprintf(text, sizeof text, "(%d, %d)", OpeningHalf(p), EndgameHalf(p));
  return text;
}

// The placement field of a FEN for a board given as 64 letters (a1 first,
// 0 for an empty square).
inline std::string Placement(const char* sq) {
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = sq[rank * 8 + file];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen;
}

// Two kings on random squares of sq, not next to each other.
inline void PlaceKings(std::mt19937& rng, char* sq) {
  const int wk = int(rng() % 64);
  int bk;
  do bk = int(rng() % 64);
  while (bk == wk || (KingAtt[wk] >> bk & 1));
  sq[wk] = 'K';
  sq[bk] = 'k';
}
