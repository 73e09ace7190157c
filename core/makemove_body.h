// The bodies of make and null move, templates over what the caller
// prefetches once the child's keys are known.  Make writes the complete
// child state from the parent (keys, castling, en passant, counters,
// material, piece-square sum and slider attacks).  Included by the files
// that instantiate them: core/makemove.cpp without prefetches, and the
// layer above with its own.
#pragma once
#include "core/bits.h"
#include "core/board.h"
#include "core/makemove.h"
#include "core/pst.h"
#include "core/tables.h"

namespace MakeParts {

// True when no colour has more of a piece kind than the material table covers.
inline bool MaterialInRange() {
  const u64* bb = Board.bb;
  for (int c = 0; c < 2; c++)
    if (MoreThanOne(bb[WhiteLight + c]) || MoreThanOne(bb[WhiteDark + c]) ||
        CountBits(bb[WhiteKnight + c]) > 2 || CountBits(bb[WhiteRook + c]) > 2 ||
        CountBits(bb[WhiteQueen + c]) > 2)
      return false;
  return true;
}

inline u64 SliderSquares() {
  const u64* bb = Board.bb;
  return bb[WhiteLight] | bb[BlackLight] | bb[WhiteDark] | bb[BlackDark] | bb[WhiteRook] |
         bb[BlackRook] | bb[WhiteQueen] | bb[BlackQueen];
}

inline u64 SliderAttacks(int code, int s, u64 occ) {
  if (code <= BlackDark) return BishopAttacks(s, occ);
  if (code <= BlackRook) return RookAttacks(s, occ);
  return QueenAttacks(s, occ);
}

// Attack sets of the sliders not on a done square: copied from the parent
// unless they meet a square whose occupancy changed.  A queen whose changed
// squares all lie off one kind of her lines keeps that half of her old set.
inline void UpdateSliders(const PlyState* cur, PlyState* next, u64 changed, u64 done, u64 occ) {
  for (u64 s_ = SliderSquares() & ~done; s_;) {
    int s = PopLsb(s_);
    u64 old = cur->slider_att[s];
    int code = Board.square[s];
    if (!(old & changed)) {
      next->slider_att[s] = old;
    } else if (code < WhiteQueen) {
      next->slider_att[s] = code <= BlackDark ? BishopAttacks(s, occ) : RookAttacks(s, occ);
    } else if (!(changed & BishopLines[s])) {
      next->slider_att[s] = RookAttacks(s, occ) | (old & BishopLines[s]);
    } else if (!(changed & RookLines[s])) {
      next->slider_att[s] = BishopAttacks(s, occ) | (old & RookLines[s]);
    } else {
      next->slider_att[s] = QueenAttacks(s, occ);
    }
  }
}

// The castling rook's squares follow from the king's move (e1g1: h1 to f1).
inline int CastlingRookFrom(int from, int to) { return to > from ? to + 1 : to - 2; }
inline int CastlingRookTo(int from, int to) { return to > from ? to - 1 : to + 1; }

// Moves the own rook on the board (square array, rook and colour bitboards);
// returns the two squares.
template <int Us>
inline u64 MoveRook(int rookFrom, int rookTo) {
  constexpr int Rook = Own<Us>(WhiteRook);
  const u64 rookBits = Bit(rookFrom) | Bit(rookTo);
  Board.square[rookFrom] = 0;
  Board.square[rookTo] = u8(Rook);
  Board.bb[Rook] ^= rookBits;
  Board.bb[Us] ^= rookBits;
  return rookBits;
}

// Promotion of the pawn now on to (board and state already hold the pawn move).
template <int Us>
inline void Promote(int move, int to, PlyState* next) {
  constexpr int Pawn = Own<Us>(WhitePawn);
  u64* bb = Board.bb;
  const int c = Kind(move) + Us;
  Board.square[to] = u8(c);
  next->material += MaterialWeight[c] - MaterialWeight[Pawn];
  if ((IsBishop(c) && bb[c]) || MoreThanOne(bb[c])) next->material |= MaterialOverflow;
  bb[Pawn] ^= Bit(to);
  bb[c] |= Bit(to);
  next->pst += PST[c][to] - PST[Pawn][to];
  next->key ^= PieceKey[c][to] ^ PieceKey[Pawn][to];
  next->pawn_key ^= PieceKey[Pawn][to];
}

}  // namespace MakeParts

template <int Us, class Prefetch>
void MakeMove(int move) {
  using namespace MakeParts;
  constexpr int They = Them<Us>;
  constexpr int Pawn = Own<Us>(WhitePawn), EnemyPawn = Own<They>(WhitePawn);
  constexpr int King = Own<Us>(WhiteKing), Rook = Own<Us>(WhiteRook);
  PlyState* const cur = Current;
  PlyState* const next = cur + 1;
  u64* const bb = Board.bb;
  const int from = From(move), to = To(move);
  const int p = Board.square[from], cap = Board.square[to];
  const u64 fromTo = Bit(from) | Bit(to);
  const int oldFlags = cur->castle_flags;
  const int newFlags = oldFlags & CastleMask[from] & CastleMask[to];
  const u64 castleKeys = CastleKey[oldFlags] ^ CastleKey[newFlags];

  next->ep_square = 0;
  next->castle_flags = u8(newFlags);
  next->piece = u8(p);
  next->turn = u8(They);
  u64 changed, done = Bit(to);

  if (!cap) {
    next->capture = 0;
    next->reversible = u8(cur->reversible + 1);
    Board.square[from] = 0;
    Board.square[to] = u8(p);
    bb[p] ^= fromTo;
    bb[Us] ^= fromTo;
    next->pst = cur->pst + PST[p][to] - PST[p][from];
    next->key = cur->key ^ castleKeys ^ PieceKey[p][from] ^ PieceKey[p][to];
    next->material = cur->material;
    changed = fromTo;
    if (p == Pawn) {
      next->reversible = 0;
      next->pawn_key = cur->pawn_key ^ castleKeys ^ PieceKey[p][from] ^ PieceKey[p][to];
      if (Kind(move) == KindEnPassant) {
        const int victim = to ^ 8;
        Board.square[victim] = 0;
        bb[EnemyPawn] ^= Bit(victim);
        bb[They] ^= Bit(victim);
        next->key ^= PieceKey[EnemyPawn][victim];
        next->pawn_key ^= PieceKey[EnemyPawn][victim];
        next->pst -= PST[EnemyPawn][victim];
        next->material -= MaterialWeight[EnemyPawn];
        changed |= Bit(victim);
      } else if (IsPromotion(move)) {
        Promote<Us>(move, to, next);
      } else if ((from ^ to) == 16) {
        const int s = (from + to) >> 1;
        if (PawnAtt[Us][s] & bb[EnemyPawn]) {
          next->ep_square = u8(s);
          next->key ^= EpKey[s & 7];
        }
      }
    } else {
      next->pawn_key = cur->pawn_key ^ castleKeys;
      if (p == King) {
        next->pawn_key ^= PieceKey[p][from] ^ PieceKey[p][to];
        if (Kind(move) == KindCastling) {
          next->reversible = 0;
          const int rookFrom = CastlingRookFrom(from, to), rookTo = CastlingRookTo(from, to);
          const u64 rookBits = MoveRook<Us>(rookFrom, rookTo);
          next->pst += PST[Rook][rookTo] - PST[Rook][rookFrom];
          next->key ^= PieceKey[Rook][rookFrom] ^ PieceKey[Rook][rookTo];
          next->slider_att[rookTo] = RookAttacks(rookTo, Occupied());
          changed |= rookBits;
          done |= Bit(rookTo);
        }
      }
    }
  } else {
    next->capture = u8(cap);
    next->reversible = 0;
    Board.square[from] = 0;
    Board.square[to] = u8(p);
    bb[p] ^= fromTo;
    bb[Us] ^= fromTo;
    bb[cap] ^= Bit(to);
    bb[They] ^= Bit(to);
    next->pst = cur->pst + PST[p][to] - PST[cap][to] - PST[p][from];
    next->key = cur->key ^ castleKeys ^ PieceKey[cap][to] ^ PieceKey[p][from] ^ PieceKey[p][to];
    next->pawn_key = cur->pawn_key ^ castleKeys;
    if (cap == EnemyPawn) next->pawn_key ^= PieceKey[cap][to];
    next->material = cur->material - MaterialWeight[cap];
    if ((cur->material & MaterialOverflow) && cap != EnemyPawn && MaterialInRange())
      next->material &= ~MaterialOverflow;
    if (p == Pawn) {
      next->pawn_key ^= PieceKey[p][from] ^ PieceKey[p][to];
      if (IsPromotion(move)) Promote<Us>(move, to, next);
    } else if (p == King) {
      next->pawn_key ^= PieceKey[p][from] ^ PieceKey[p][to];
    }
    changed = Bit(from);
  }

  if (cur->ep_square) next->key ^= EpKey[cur->ep_square & 7];
  next->key ^= SideKey;
  Prefetch::Keys(cur, next);

  const u64 occ = Occupied();
  const int now = Board.square[to];
  if (IsSlider(now)) next->slider_att[to] = SliderAttacks(now, to, occ);
  UpdateSliders(cur, next, changed, done, occ);

  Current = next;
  HistoryCount++;
  Nodes++;
  KeyHistory[HistoryCount] = next->key;
  next->move = u16(move);
  next->search_flags = 0;
}

template <class Prefetch>
void MakeNullMove() {
  using namespace MakeParts;
  PlyState* const cur = Current;
  PlyState* const next = cur + 1;
  u64 key = cur->key ^ SideKey;
  if (cur->ep_square) key ^= EpKey[cur->ep_square & 7];
  next->key = key;
  next->pawn_key = cur->pawn_key;
  next->material = cur->material;
  Prefetch::Keys(cur, next);
  next->eval_key = 0;
  next->turn = cur->turn ^ 1;
  next->pst = cur->pst;
  next->castle_flags = cur->castle_flags;
  next->reversible = 0;
  next->ep_square = 0;
  next->capture = 0;
  for (u64 s_ = SliderSquares(); s_;) {
    int s = PopLsb(s_);
    next->slider_att[s] = cur->slider_att[s];
  }
  next->att[0] = cur->att[0];
  next->att[1] = cur->att[1];
  next->patt[0] = cur->patt[0];
  next->patt[1] = cur->patt[1];
  next->passer = cur->passer;
  next->xray[0] = cur->xray[0];
  next->xray[1] = cur->xray[1];
  next->threat = cur->threat;
  next->score = i16(-cur->score);
  next->move = 0;
  next->search_flags = 0;
  Nodes++;
  HistoryCount++;
  KeyHistory[HistoryCount] = key;
  Current = next;
}

