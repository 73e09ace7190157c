#include "core/movegen.h"

#include "core/bits.h"
#include "core/board.h"
#include "core/ordering.h"
#include "core/tables.h"

namespace {

inline u64 OwnSliders(int us) {
  return Board.bb[WhiteLight + us] | Board.bb[WhiteDark + us] | Board.bb[WhiteRook + us] |
         Board.bb[WhiteQueen + us];
}

inline i32* Put(i32* list, int from, int to, int flags, i32 score) {
  *list = score | MakeMoveWord(from, to, flags);
  return list + 1;
}

// Captures onto the squares of dest from one piece, scored by the capture table.
inline i32* PutCaptures(i32* list, int from, u64 dest, int code) {
  while (dest) {
    int to = PopLsb(dest);
    list = Put(list, from, to, 0, MvvLva[code][Board.square[to]]);
  }
  return list;
}

// Pawn captures from the destination set dest (shifted by step from the origins).
inline i32* PutPawnCaptures(i32* list, u64 dest, int step, int code) {
  while (dest) {
    int to = PopLsb(dest);
    list = Put(list, to - step, to, 0, MvvLva[code][Board.square[to]]);
  }
  return list;
}

// Promotion captures: queen (capture score of row 0 OR the promotion score),
// then the knight when it checks the enemy king from the destination.
template <int Us>
i32* PutPromoCaptures(i32* list, u64 dest, int step, int enemyKing) {
  while (dest) {
    int to = PopLsb(dest);
    int victim = Board.square[to];
    list = Put(list, to - step, to, FlagPromoQueen, MvvLva[0][victim] | (0x2100 << 16));
    if (KnightAtt[to] & Bit(enemyKing))
      list = Put(list, to - step, to, FlagPromoKnight, MvvLva[Own<Us>(WhitePawn)][victim]);
  }
  return list;
}

// One quiet move, scored by history or, for the gain generator, filtered and
// scored by its Gain entry.
template <bool ByGain>
inline i32* PutQuiet(i32* list, int from, int to, int flags, int code) {
  if constexpr (ByGain) {
    int g = Gain[code][(from << 6) | to];
    if (g < Current->margin) return list;
    return Put(list, from, to, flags, i32(u32(g + 0x4000) << 16));
  } else {
    return Put(list, from, to, flags, HistoryScore(History[code][to]) << 16);
  }
}

template <bool ByGain>
inline i32* PutQuiets(i32* list, int from, u64 dest, int code) {
  while (dest) list = PutQuiet<ByGain>(list, from, PopLsb(dest), 0, code);
  return list;
}

template <int Us, bool ByGain>
i32* QuietMoves(i32* list) {
  constexpr int Them_ = Them<Us>;
  const u64 occ = Occupied();
  const u64 empty = ~occ;
  const int king = KingSquare(Us);
  const int kingCode = Own<Us>(WhiteKing);

  if (CanCastleKingSide<Us>(occ))
    list = PutQuiet<ByGain>(list, king, RelativeSquare<Us>(6), FlagCastling, kingCode);
  if (CanCastleQueenSide<Us>(occ))
    list = PutQuiet<ByGain>(list, king, RelativeSquare<Us>(2), FlagCastling, kingCode);

  // Pawn pushes in ascending order of the single-step squares; a double step
  // comes before the single step of the same pawn.
  constexpr int pawnCode = Own<Us>(WhitePawn);
  u64 single = PushUp<Us>(Board.bb[pawnCode] & ~RelativeRankMask<Us>(6)) & empty;
  while (single) {
    int to = PopLsb(single);
    int from = to - Forward<Us>;
    if (RelativeRank<Us>(from) == 1 && (empty & Bit(to + Forward<Us>)))
      list = PutQuiet<ByGain>(list, from, to + Forward<Us>, 0, pawnCode);
    list = PutQuiet<ByGain>(list, from, to, 0, pawnCode);
  }

  for (u64 b = Board.bb[Own<Us>(WhiteKnight)]; b;) {
    int from = PopLsb(b);
    list = PutQuiets<ByGain>(list, from, KnightAtt[from] & empty, Own<Us>(WhiteKnight));
  }
  for (u64 b = OwnSliders(Us); b;) {
    int from = PopLsb(b);
    list = PutQuiets<ByGain>(list, from, Current->slider_att[from] & empty, Board.square[from]);
  }
  list = PutQuiets<ByGain>(list, king, KingAtt[king] & empty & ~Current->att[Them_], kingCode);
  *list = 0;
  return list;
}

}  // namespace

template <int Us>
i32* GenCaptures(i32* list) {
  constexpr int Them_ = Them<Us>;
  constexpr int pawnCode = Own<Us>(WhitePawn);
  const PlyState* st = Current;
  const u64 occ = Occupied();
  const u64 target = st->target & Board.bb[Them_];
  const u64 pawns = Board.bb[pawnCode];
  const int enemyKing = KingSquare(Them_);

  // En passant, whatever the target.
  if (st->ep_square) {
    int ep = st->ep_square;
    for (u64 b = PawnAtt[Them_][ep] & pawns; b;)
      list = Put(list, PopLsb(b), ep, FlagEP, MvvLva[pawnCode][Own<Them_>(WhitePawn)]);
  }

  // Promotions by a push, whatever the target.
  const u64 seventh = pawns & RelativeRankMask<Us>(6);
  for (u64 b = PushUp<Us>(seventh) & ~occ; b;) {
    int to = PopLsb(b);
    int from = to - Forward<Us>;
    list = Put(list, from, to, FlagPromoQueen, 0x2100 << 16);
    if (KnightAtt[to] & Bit(enemyKing)) list = Put(list, from, to, FlagPromoKnight, 0);
  }

  // Promotions by capture, towards the h-file side first.
  if (seventh) {
    list = PutPromoCaptures<Us>(list, EastCaptures<Us>(seventh) & target, EastStep<Us>, enemyKing);
    list = PutPromoCaptures<Us>(list, WestCaptures<Us>(seventh) & target, WestStep<Us>, enemyKing);
  }

  // Nothing of ours attacks a target: no further captures.
  if (!(target & st->att[Us])) {
    *list = 0;
    return list;
  }

  const u64 others = pawns & ~RelativeRankMask<Us>(6);
  list = PutPawnCaptures(list, EastCaptures<Us>(others) & target, EastStep<Us>, pawnCode);
  list = PutPawnCaptures(list, WestCaptures<Us>(others) & target, WestStep<Us>, pawnCode);

  const int king = KingSquare(Us);
  list = PutCaptures(list, king, KingAtt[king] & target & ~st->att[Them_], Own<Us>(WhiteKing));

  for (u64 b = Board.bb[Own<Us>(WhiteKnight)]; b;) {
    int from = PopLsb(b);
    list = PutCaptures(list, from, KnightAtt[from] & target, Own<Us>(WhiteKnight));
  }
  for (u64 b = OwnSliders(Us); b;) {
    int from = PopLsb(b);
    list = PutCaptures(list, from, st->slider_att[from] & target, Board.square[from]);
  }
  *list = 0;
  return list;
}

template <int Us>
i32* GenQuiets(i32* list) {
  return QuietMoves<Us, false>(list);
}
template <int Us>
i32* GenGainQuiets(i32* list) {
  return QuietMoves<Us, true>(list);
}

template <int Us>
i32* GenChecks(i32* list) {
  constexpr int Them_ = Them<Us>;
  constexpr int pawnCode = Own<Us>(WhitePawn);
  const PlyState* st = Current;
  const u64 occ = Occupied();
  const u64 enemies = Board.bb[Them_];
  const u64 free = ~(Board.bb[Us] | st->target);
  const int k = KingSquare(Them_);
  const u64 discovering = st->xray[Us] & Board.bb[Us];

  // Discovered checks: the piece leaves the line between our slider and the king.
  for (u64 b = discovering; b;) {
    int d = PopLsb(b);
    int code = Board.square[d];
    u64 allowed = free & ~Line[k][d];
    u64 dest;
    if (IsPawn(code)) {
      if (RelativeRank<Us>(d) == 6) continue;
      // The single push first, then the captures.
      const int ahead = d + Forward<Us>;
      if (!(occ & Bit(ahead)) && (allowed & Bit(ahead))) list = Put(list, d, ahead, 0, 0x4000 << 16);
      dest = PawnAtt[Us][d] & enemies & allowed;
    } else if (IsKnight(code)) {
      dest = KnightAtt[d] & allowed;
    } else if (IsKing(code)) {
      dest = KingAtt[d] & allowed & ~st->att[Them_];
    } else {
      dest = st->slider_att[d] & allowed;
    }
    while (dest) {
      int to = PopLsb(dest);
      list = Put(list, d, to, 0, MvvLva[0][Board.square[to]] | (0x4000 << 16));
    }
  }

  // Knight checks.
  for (u64 b = Board.bb[Own<Us>(WhiteKnight)] & ~discovering & KnightPairs[k]; b;) {
    int from = PopLsb(b);
    list = PutCaptures(list, from, KnightAtt[from] & KnightAtt[k] & free, Own<Us>(WhiteKnight));
  }

  // Pawn checks: captures onto a checking square, then the single push.
  const u64 checkSquares = PawnAtt[Them_][k];  // squares from which our pawn attacks k
  for (u64 b = Board.bb[pawnCode] & ~discovering & KingZone[k] & ~RelativeRankMask<Us>(6); b;) {
    int from = PopLsb(b);
    list = PutCaptures(list, from, PawnAtt[Us][from] & enemies & free & checkSquares, pawnCode);
    int ahead = from + Forward<Us>;
    if (!(occ & Bit(ahead)) && (checkSquares & Bit(ahead))) list = Put(list, from, ahead, 0, 0);
  }

  // Diagonal checks by bishops of the king's square colour and by queens.
  const u64 diag = BishopAttacks(k, occ) & free;
  const u64 bishops = IsLight(k) ? Board.bb[Own<Us>(WhiteLight)] : Board.bb[Own<Us>(WhiteDark)];
  for (u64 b = (bishops | Board.bb[Own<Us>(WhiteQueen)]) & ~discovering; b;) {
    int from = PopLsb(b);
    list = PutCaptures(list, from, st->slider_att[from] & diag, Board.square[from]);
  }

  // Straight checks by rooks and queens.
  const u64 straight = RookAttacks(k, occ) & free;
  for (u64 b = (Board.bb[Own<Us>(WhiteRook)] | Board.bb[Own<Us>(WhiteQueen)]) & ~discovering; b;) {
    int from = PopLsb(b);
    list = PutCaptures(list, from, st->slider_att[from] & straight, Board.square[from]);
  }
  *list = 0;
  return list;
}

template <int Us>
i32* GenEvasions(i32* list) {
  constexpr int Them_ = Them<Us>;
  constexpr int pawnCode = Own<Us>(WhitePawn);
  const PlyState* st = Current;
  const u64 target = st->target;
  const u64 occ = Occupied();
  const int k = KingSquare(Us);
  const int kingCode = Own<Us>(WhiteKing);

  // Checkers.
  u64 checkers =
      (PawnAtt[Us][k] & Board.bb[Own<Them_>(WhitePawn)]) | (KnightAtt[k] & Board.bb[Own<Them_>(WhiteKnight)]);
  const u64 queens = Board.bb[Own<Them_>(WhiteQueen)];
  for (u64 b = BishopLines[k] & (Board.bb[Own<Them_>(WhiteLight)] | Board.bb[Own<Them_>(WhiteDark)] | queens);
       b;) {
    int s = PopLsb(b);
    if (st->slider_att[s] & Bit(k)) checkers |= Bit(s);
  }
  for (u64 b = RookLines[k] & (Board.bb[Own<Them_>(WhiteRook)] | queens); b;) {
    int s = PopLsb(b);
    if (st->slider_att[s] & Bit(k)) checkers |= Bit(s);
  }
  if (!checkers) {
    *list = 0;
    return list;
  }
  const int c = Lsb(checkers);

  u64 kingMoves = KingAtt[k] & target & ~Board.bb[Us] & ~st->att[Them_];
  if (IsSlider(Board.square[c])) kingMoves &= ~Line[k][c];

  if (MoreThanOne(checkers)) {
    // Play gives at most two checkers; a set-up position may hold more, and
    // the king steps along the line of none of them.
    for (u64 b = checkers & (checkers - 1); b;) {
      const int s = PopLsb(b);
      if (IsSlider(Board.square[s])) kingMoves &= ~Line[k][s];
    }
    list = PutCaptures(list, k, kingMoves, kingCode);
    *list = 0;
    return list;
  }

  const u64 pawns = Board.bb[pawnCode];
  const u64 cBit = Bit(c);

  // En passant, only capturing the checking pawn.
  if ((target & cBit) && st->ep_square && st->ep_square == c + Forward<Us> &&
      Board.square[c] == Own<Them_>(WhitePawn)) {
    int ep = st->ep_square;
    for (u64 b = PawnAtt[Them_][ep] & pawns; b;)
      list = Put(list, PopLsb(b), ep, FlagEP, MvvLva[pawnCode][Own<Them_>(WhitePawn)]);
  }

  // Pawn captures of the checker: on the last rank as a queen promotion
  // whatever the target.
  {
    const int victim = Board.square[c];
    const bool lastRank = RelativeRank<Us>(c) == 7;
    if (lastRank || (target & cBit))
      for (u64 b = PawnAtt[Them_][c] & pawns; b;) {
        int from = PopLsb(b);
        if (lastRank)
          list = Put(list, from, c, FlagPromoQueen, MvvLva[0][victim] | (0x2100 << 16));
        else
          list = Put(list, from, c, 0, MvvLva[pawnCode][victim]);
      }
  }

  list = PutCaptures(list, k, kingMoves, kingCode);

  // Pawn blocks.
  const u64 between = Between[k][c];
  const bool allSquares = target == ~u64(0);
  if (between) {
    for (u64 b = PushUp<Us>(pawns) & between; b;) {
      int to = PopLsb(b);
      int from = to - Forward<Us>;
      if (RelativeRank<Us>(from) == 6)
        list = Put(list, from, to, FlagPromoQueen, 0x2100 << 16);
      else if (allSquares)
        list = Put(list, from, to, 0, 0);
    }
    if (allSquares)
      for (u64 b = PushUp<Us>(PushUp<Us>(pawns & RelativeRankMask<Us>(1)) & ~occ) & between; b;) {
        int to = PopLsb(b);
        list = Put(list, to - 2 * Forward<Us>, to, 0, 0);
      }
  }

  // Knights, then sliders, onto a blocking square or the checker.
  const u64 dest = (between | cBit) & target;
  if (dest) {
    for (u64 b = Board.bb[Own<Us>(WhiteKnight)]; b;) {
      int from = PopLsb(b);
      list = PutCaptures(list, from, KnightAtt[from] & dest, Own<Us>(WhiteKnight));
    }
    for (u64 b = OwnSliders(Us); b;) {
      int from = PopLsb(b);
      list = PutCaptures(list, from, st->slider_att[from] & dest, Board.square[from]);
    }
  }
  *list = 0;
  return list;
}

template i32* GenCaptures<White>(i32*);
template i32* GenCaptures<Black>(i32*);
template i32* GenQuiets<White>(i32*);
template i32* GenQuiets<Black>(i32*);
template i32* GenGainQuiets<White>(i32*);
template i32* GenGainQuiets<Black>(i32*);
template i32* GenChecks<White>(i32*);
template i32* GenChecks<Black>(i32*);
template i32* GenEvasions<White>(i32*);
template i32* GenEvasions<Black>(i32*);
