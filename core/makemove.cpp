// Make and null move without prefetches, and unmake, which only restores the
// board since the parent's state record is untouched.
#include "core/makemove.h"

#include "core/makemove_body.h"

using namespace MakeParts;

// Undoes the latest move only: the mover is read from its destination square and the captured
// piece from the child's record.
template <int Us>
void UnmakeMove(int move) {
  constexpr int They = Them<Us>;
  constexpr int Pawn = Own<Us>(WhitePawn), EnemyPawn = Own<They>(WhitePawn);
  u64* const bb = Board.bb;
  const int from = From(move), to = To(move);
  int piece = Board.square[to];
  if (IsPromotion(move)) {
    bb[piece] ^= Bit(to);
    piece = Pawn;
    bb[Pawn] |= Bit(from);
  } else {
    bb[piece] ^= Bit(from) | Bit(to);
  }
  Board.square[from] = u8(piece);
  bb[Us] ^= Bit(from) | Bit(to);
  const int cap = Current->capture;
  // A zero here empties the square, which covers quiet moves and en passant.
  Board.square[to] = u8(cap);
  if (cap) {
    bb[cap] |= Bit(to);
    bb[They] |= Bit(to);
  } else if (Kind(move) == KindCastling) {
    // Make's rook squares swapped: after e1g1 the rook returns from f1 to h1.
    MoveRook<Us>(CastlingRookTo(from, to), CastlingRookFrom(from, to));
  } else if (Kind(move) == KindEnPassant) {
    // Flips to the neighbouring rank: for e5d6 the pawn reappears on d5.
    const int victim = to ^ 8;
    Board.square[victim] = u8(EnemyPawn);
    bb[EnemyPawn] |= Bit(victim);
    bb[They] |= Bit(victim);
  }
  // Stepped back last, because capture is read through Current.
  Current--;
  HistoryCount--;
}

template void MakeMove<White, NoPrefetch>(int);
template void MakeMove<Black, NoPrefetch>(int);
template void MakeNullMove<NoPrefetch>();
template void UnmakeMove<White>(int);
template void UnmakeMove<Black>(int);
