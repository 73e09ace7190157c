// Test-only helpers on the board: a plain legal-move generator built on the
// tables and the square-attacked test, and a comparison of the incremental
// state with a fresh set-up of the same position.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/tables.h"

namespace testboard {

inline int Sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

inline std::string CurrentFen() {
  char buf[128];
  return WriteFen(buf, sizeof buf);
}

// Pseudo-legal moves of the side to move, every promotion piece included.
inline void PseudoMoves(std::vector<int>& out) {
  out.clear();
  const int us = Current->turn, them = us ^ 1;
  const u64* bb = Board.bb;
  const u64 occ = bb[0] | bb[1], own = bb[us], enemy = bb[them];
  auto add = [&](int from, u64 targets) {
    while (targets) out.push_back(MakeMoveWord(from, PopLsb(targets)));
  };
  for (u64 b = own; b;) {
    int s = PopLsb(b), c = Board.square[s];
    if (IsPawn(c)) {
      int fwd = us == White ? 8 : -8, promoRank = us == White ? 7 : 0;
      auto pawnMove = [&](int to, int flags) {
        if (RankOf(to) == promoRank) {
          for (int k : {FlagPromoQueen, FlagPromoRook, FlagPromoKnight})
            out.push_back(MakeMoveWord(s, to, k));
          out.push_back(MakeMoveWord(s, to, IsLight(to) ? FlagPromoLight : FlagPromoDark));
        } else {
          out.push_back(MakeMoveWord(s, to, flags));
        }
      };
      int one = s + fwd;
      if (!(occ & Bit(one))) {
        pawnMove(one, 0);
        int startRank = us == White ? 1 : 6;
        if (RankOf(s) == startRank && !(occ & Bit(one + fwd))) pawnMove(one + fwd, 0);
      }
      for (u64 t = PawnAtt[us][s] & enemy; t;) pawnMove(PopLsb(t), 0);
      if (Current->ep_square && (PawnAtt[us][s] & Bit(Current->ep_square)))
        out.push_back(MakeMoveWord(s, Current->ep_square, FlagEP));
    } else if (IsKnight(c)) {
      add(s, KnightAtt[s] & ~own);
    } else if (IsBishop(c)) {
      add(s, SlowBishopAttacks(s, occ) & ~own);
    } else if (IsRook(c)) {
      add(s, SlowRookAttacks(s, occ) & ~own);
    } else if (IsQueen(c)) {
      add(s, (SlowBishopAttacks(s, occ) | SlowRookAttacks(s, occ)) & ~own);
    } else {
      add(s, KingAtt[s] & ~own);
      int base = us == White ? 0 : 56, cf = Current->castle_flags;
      if (s == base + 4 && !SquareAttacked(s, them)) {
        if ((cf & (us == White ? 1 : 2)) && !(occ & (Bit(base + 5) | Bit(base + 6))) &&
            !SquareAttacked(base + 5, them) && !SquareAttacked(base + 6, them))
          out.push_back(MakeMoveWord(s, base + 6, FlagCastling));
        if ((cf & (us == White ? 4 : 8)) &&
            !(occ & (Bit(base + 1) | Bit(base + 2) | Bit(base + 3))) &&
            !SquareAttacked(base + 3, them) && !SquareAttacked(base + 2, them))
          out.push_back(MakeMoveWord(s, base + 2, FlagCastling));
      }
    }
  }
}

// Legal moves: pseudo-legal ones that do not leave the own king attacked.
inline void LegalMoves(std::vector<int>& out) {
  std::vector<int> pseudo;
  PseudoMoves(pseudo);
  out.clear();
  const int us = Current->turn;
  for (int m : pseudo) {
    MakeMove(m);
    if (!KingAttacked(us)) out.push_back(m);
    UnmakeMove(m);
  }
}

inline long Perft(int depth) {
  std::vector<int> moves;
  LegalMoves(moves);
  if (depth <= 1) return long(moves.size());
  long n = 0;
  for (int m : moves) {
    MakeMove(m);
    n += Perft(depth - 1);
    UnmakeMove(m);
  }
  return n;
}

// Differences between the incremental state of Current and what set-up
// computes from the written FEN of the same position; empty when none.  The
// globals are restored afterwards.
inline std::string CompareWithSetup() {
  const int ply = Ply();
  const BoardState board = Board;
  std::vector<PlyState> states(StateStack, StateStack + ply + 1);
  const i32 count = HistoryCount;
  std::vector<u64> keys(KeyHistory, KeyHistory + count + 1);
  const std::string fen = CurrentFen();

  std::string diff;
  const char* error = nullptr;
  if (!ReadFen(fen.c_str(), &error)) {
    diff = "rejected " + fen + ": " + error;
  } else {
    const PlyState& fresh = StateStack[0];
    const PlyState& inc = states[size_t(ply)];
    if (memcmp(&Board, &board, sizeof Board)) diff += " board";
    if (fresh.key != inc.key) diff += " key";
    if (fresh.pawn_key != inc.pawn_key) diff += " pawn_key";
    if (fresh.material != inc.material) diff += " material";
    if (fresh.pst != inc.pst) diff += " pst";
    if (fresh.turn != inc.turn) diff += " turn";
    if (fresh.castle_flags != inc.castle_flags) diff += " castle_flags";
    if (fresh.ep_square != inc.ep_square) diff += " ep_square";
    for (int s = 0; s < 64; s++)
      if (IsSlider(board.square[s]) && fresh.slider_att[s] != inc.slider_att[s])
        diff += " slider_att[" + std::to_string(s) + "]";
    if (!diff.empty()) diff = fen + ":" + diff;
  }
  Board = board;
  std::copy(states.begin(), states.end(), StateStack);
  Current = StateStack + ply;
  HistoryCount = count;
  std::copy(keys.begin(), keys.end(), KeyHistory);
  return diff;
}

}  // namespace testboard
