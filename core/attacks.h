// Whether a square is attacked by one side, computed from the bitboards
// (no incremental attack sets needed): for set-up checks, tests and tools.
#pragma once
#include "core/board.h"
#include "core/tables.h"

inline bool SquareAttacked(const BoardState& b, int sq, int byColour) {
  const int c = byColour;
  if (PawnAtt[c ^ 1][sq] & b.bb[WhitePawn + c]) return true;  // pawns of c that hit sq
  if (KnightAtt[sq] & b.bb[WhiteKnight + c]) return true;
  if (KingAtt[sq] & b.bb[WhiteKing + c]) return true;
  const u64 occ = b.bb[0] | b.bb[1];
  const u64 diag = b.bb[WhiteLight + c] | b.bb[WhiteDark + c] | b.bb[WhiteQueen + c];
  if ((diag & BishopLines[sq]) && (BishopAttacks(sq, occ) & diag)) return true;
  const u64 straight = b.bb[WhiteRook + c] | b.bb[WhiteQueen + c];
  return (straight & RookLines[sq]) && (RookAttacks(sq, occ) & straight);
}

inline bool SquareAttacked(int sq, int byColour) { return SquareAttacked(Board, sq, byColour); }

// The king of colour is attacked (with that side to move: in check; with the
// other side to move: the position is illegal).
inline bool KingAttacked(int colour) { return SquareAttacked(KingSquare(colour), colour ^ 1); }
