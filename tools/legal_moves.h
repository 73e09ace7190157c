// A plain legal-move lister for tests and benchmarks (the search uses the
// staged generators): pseudo-legal moves from the attack tables, kept when
// the mover's king is not attacked after making them.  Promotions to all four
// pieces are listed.
#pragma once
#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/makemove.h"
#include "core/tables.h"

template <int Us> int PseudoLegalMoves(int* out) {
  constexpr int Th = Us ^ 1;
  const u64 own = Board.bb[Us], their = Board.bb[Th], occ = own | their;
  int n = 0;
  auto addPawn = [&](int from, int to, int flags) {
    if (RankOf(to) == (Us == White ? 7 : 0)) {
      out[n++] = MakeMoveWord(from, to, FlagPromoQueen);
      out[n++] = MakeMoveWord(from, to, FlagPromoRook);
      out[n++] = MakeMoveWord(from, to, IsLight(to) ? FlagPromoLight : FlagPromoDark);
      out[n++] = MakeMoveWord(from, to, FlagPromoKnight);
    } else {
      out[n++] = MakeMoveWord(from, to, flags);
    }
  };
  for (u64 b = Board.bb[WhitePawn + Us]; b;) {
    const int s = PopLsb(b);
    const int up = s + (Us == White ? 8 : -8);
    if (!(occ & Bit(up))) {
      addPawn(s, up, 0);
      const int start = Us == White ? 1 : 6;
      const int up2 = up + (Us == White ? 8 : -8);
      if (RankOf(s) == start && !(occ & Bit(up2))) out[n++] = MakeMoveWord(s, up2);
    }
    for (u64 c = PawnAtt[Us][s] & their & ~Board.bb[WhiteKing + Th]; c;) addPawn(s, PopLsb(c), 0);
    const int ep = Current->ep_square;
    if (ep && (PawnAtt[Us][s] & Bit(ep)) && !(occ & Bit(ep))) out[n++] = MakeMoveWord(s, ep, FlagEP);
  }
  const u64 targets = ~own & ~Board.bb[WhiteKing + Th];
  for (int code = WhiteKnight + Us; code <= WhiteKing + Us; code += 2)
    for (u64 b = Board.bb[code]; b;) {
      const int s = PopLsb(b);
      u64 a;
      if (IsKnight(code))
        a = KnightAtt[s];
      else if (IsBishop(code))
        a = BishopAttacks(s, occ);
      else if (IsRook(code))
        a = RookAttacks(s, occ);
      else if (IsQueen(code))
        a = QueenAttacks(s, occ);
      else
        a = KingAtt[s];
      for (a &= targets; a;) out[n++] = MakeMoveWord(s, PopLsb(a));
    }
  // Castling: rights, king and rook at home, squares between empty, the king's
  // square, the one it crosses and its destination not attacked.
  const int home = Us == White ? 4 : 60;
  const int flags = Current->castle_flags;
  if (Board.square[home] == WhiteKing + Us) {
    if ((flags & (1 << Us)) && Board.square[home + 3] == WhiteRook + Us && !(occ & (Bit(home + 1) | Bit(home + 2))) &&
        !SquareAttacked(home, Th) && !SquareAttacked(home + 1, Th) && !SquareAttacked(home + 2, Th))
      out[n++] = MakeMoveWord(home, home + 2, FlagCastling);
    if ((flags & (4 << Us)) && Board.square[home - 4] == WhiteRook + Us &&
        !(occ & (Bit(home - 1) | Bit(home - 2) | Bit(home - 3))) && !SquareAttacked(home, Th) &&
        !SquareAttacked(home - 1, Th) && !SquareAttacked(home - 2, Th))
      out[n++] = MakeMoveWord(home, home - 2, FlagCastling);
  }
  return n;
}

// Legal moves of the side to move into out (room for 256); returns the count.
inline int LegalMoves(int* out) {
  const int us = Current->turn;
  int pseudo[512];
  const int count = us == White ? PseudoLegalMoves<White>(pseudo) : PseudoLegalMoves<Black>(pseudo);
  int n = 0;
  for (int i = 0; i < count; i++) {
    MakeMove(pseudo[i]);
    const bool legal = !KingAttacked(us);
    UnmakeMove(pseudo[i]);
    if (legal) out[n++] = pseudo[i];
  }
  return n;
}
