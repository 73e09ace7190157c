// A plain legal-move lister for tests and benchmarks, independent of the
// engine's staged generators and of the magic lookup: pseudo-legal moves from
// the leaper tables and the ray-walking slider attacks, kept when the mover's
// king is not attacked after making them.  Promotions to all four pieces are
// listed.
#pragma once
#include <vector>

#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/makemove.h"
#include "core/tables.h"

// Pseudo-legal moves of the colour Us (to move) into out, piece by piece in
// square order; returns the count.
template <int Us> int PseudoLegalMoves(int* out) {
  constexpr int Th = Them<Us>;
  const u64 own = Board.bb[Us], their = Board.bb[Th], occ = own | their;
  const u64 targets = ~own & ~Board.bb[Own<Th>(WhiteKing)];
  int n = 0;
  auto add = [&](int from, u64 to) {
    while (to) out[n++] = MakeMoveWord(from, PopLsb(to));
  };
  auto addPawn = [&](int from, int to, int flags) {
    if (RelativeRank<Us>(to) == 7) {
      out[n++] = MakeMoveWord(from, to, FlagPromoQueen);
      out[n++] = MakeMoveWord(from, to, FlagPromoRook);
      out[n++] = MakeMoveWord(from, to, FlagPromoKnight);
      out[n++] = MakeMoveWord(from, to, IsLight(to) ? FlagPromoLight : FlagPromoDark);
    } else {
      out[n++] = MakeMoveWord(from, to, flags);
    }
  };
  for (u64 b = own; b;) {
    const int s = PopLsb(b), code = Board.square[s];
    if (IsPawn(code)) {
      const int up = s + Forward<Us>;
      if (!(occ & Bit(up))) {
        addPawn(s, up, 0);
        const int up2 = up + Forward<Us>;
        if (RelativeRank<Us>(s) == 1 && !(occ & Bit(up2))) out[n++] = MakeMoveWord(s, up2);
      }
      for (u64 c = PawnAtt[Us][s] & their & targets; c;) addPawn(s, PopLsb(c), 0);
      const int ep = Current->ep_square;
      if (ep && (PawnAtt[Us][s] & Bit(ep)) && !(occ & Bit(ep))) out[n++] = MakeMoveWord(s, ep, FlagEP);
    } else if (IsKnight(code)) {
      add(s, KnightAtt[s] & targets);
    } else if (IsBishop(code)) {
      add(s, SlowBishopAttacks(s, occ) & targets);
    } else if (IsRook(code)) {
      add(s, SlowRookAttacks(s, occ) & targets);
    } else if (IsQueen(code)) {
      add(s, (SlowBishopAttacks(s, occ) | SlowRookAttacks(s, occ)) & targets);
    } else {
      add(s, KingAtt[s] & targets);
      // Castling: rights, king and rook at home, squares between empty, the
      // king's square, the one it crosses and its destination not attacked.
      const int home = Us == White ? 4 : 60;
      const int flags = Current->castle_flags;
      if (s != home || SquareAttacked(home, Th)) continue;
      if ((flags & (1 << Us)) && Board.square[home + 3] == Own<Us>(WhiteRook) &&
          !(occ & (Bit(home + 1) | Bit(home + 2))) && !SquareAttacked(home + 1, Th) && !SquareAttacked(home + 2, Th))
        out[n++] = MakeMoveWord(home, home + 2, FlagCastling);
      if ((flags & (4 << Us)) && Board.square[home - 4] == Own<Us>(WhiteRook) &&
          !(occ & (Bit(home - 1) | Bit(home - 2) | Bit(home - 3))) && !SquareAttacked(home - 1, Th) &&
          !SquareAttacked(home - 2, Th))
        out[n++] = MakeMoveWord(home, home - 2, FlagCastling);
    }
  }
  return n;
}

// Pseudo-legal moves of the side to move into out (room for 512); returns the count.
inline int PseudoLegalMoves(int* out) {
  return Current->turn == White ? PseudoLegalMoves<White>(out) : PseudoLegalMoves<Black>(out);
}

// Legal moves of the side to move into out (room for 256); returns the count.
inline int LegalMoves(int* out) {
  const int us = Current->turn;
  int pseudo[512];
  const int count = PseudoLegalMoves(pseudo);
  int n = 0;
  for (int i = 0; i < count; i++) {
    MakeMove(pseudo[i]);
    const bool legal = !KingAttacked(us);
    UnmakeMove(pseudo[i]);
    if (legal) out[n++] = pseudo[i];
  }
  return n;
}

// The same lists as vectors, for tests that keep them around.
inline void PseudoLegalMoves(std::vector<int>& out) {
  int moves[512];
  out.assign(moves, moves + PseudoLegalMoves(moves));
}
inline void LegalMoves(std::vector<int>& out) {
  int moves[256];
  out.assign(moves, moves + LegalMoves(moves));
}

// Leaf count of the legal move tree below the position on the board (depth >= 1).
inline long long LegalPerft(int depth) {
  int moves[256];
  const int n = LegalMoves(moves);
  if (depth <= 1) return n;
  long long leaves = 0;
  for (int i = 0; i < n; i++) {
    MakeMove(moves[i]);
    leaves += LegalPerft(depth - 1);
    UnmakeMove(moves[i]);
  }
  return leaves;
}

// Xorshift step: the random numbers random play-outs pick their moves with.
inline u64 NextRandom(u64& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}
