// Move generators.  Each appends (score << 16 | move) entries for the side to
// move, writes the terminating 0 and returns a pointer to it.  They read the
// evaluation block (att, xray) of Current, so the position must have been
// evaluated first, and generate pseudo-legal moves (pins and the en-passant
// rank case are left to the legality filter of the searches).
#pragma once
#include "core/board.h"
#include "core/types.h"

// Captures onto Current->target, all en-passant captures and all promotions
// by a push (queen, or knight when the knight checks).
template <int Us>
i32* GenCaptures(i32* list);
// Every non-capturing move except promotions, scored by history.
template <int Us>
i32* GenQuiets(i32* list);
// The quiet moves whose Gain entry is at least Current->margin, scored by gain.
template <int Us>
i32* GenGainQuiets(i32* list);
// Non-captures and captures outside Current->target that check the enemy king.
template <int Us>
i32* GenChecks(i32* list);
// Moves that may answer a check, limited by Current->target.
template <int Us>
i32* GenEvasions(i32* list);

// Entry of a move with a score half.
constexpr i32 Entry(int move, int score) { return i32((u32(score) << 16) | u32(move & 0xffff)); }

// Castling needs the right, king and rook at home (rights read from a FEN are
// trusted no further), empty squares between them and no attacked square on
// the king's path.
template <int Us>
inline bool CanCastleKingSide(u64 occ) {
  constexpr int e = RelativeSquare<Us>(4), f = e + 1, g = e + 2, h = e + 3;
  return (Current->castle_flags & (1 << Us)) && Board.square[e] == Own<Us>(WhiteKing) &&
         Board.square[h] == Own<Us>(WhiteRook) && !(occ & (Bit(f) | Bit(g))) &&
         !(Current->att[Them<Us>] & (Bit(e) | Bit(f) | Bit(g)));
}
template <int Us>
inline bool CanCastleQueenSide(u64 occ) {
  constexpr int a = RelativeSquare<Us>(0), b = a + 1, c = a + 2, d = a + 3, e = a + 4;
  return (Current->castle_flags & (4 << Us)) && Board.square[e] == Own<Us>(WhiteKing) &&
         Board.square[a] == Own<Us>(WhiteRook) && !(occ & (Bit(b) | Bit(c) | Bit(d))) &&
         !(Current->att[Them<Us>] & (Bit(c) | Bit(d) | Bit(e)));
}
