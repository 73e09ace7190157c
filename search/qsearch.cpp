// Quiescence search: captures, promotions, some checks and a few quiet gain
// moves below the nominal depth, and its companion for a side in check.
#include "core/bits.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// The node must end here without making a move: at ply 126 and beyond with
// ply checks, and always at the last record of the state stack, whose
// children would need a record beyond it.
inline bool PlyLimit(int flags) {
  const int ply = Ply();
  return ply >= StackSize - 1 || (ply >= 126 && (flags & FlagPlyChecks));
}

// A quiet move that reverses the side to move's previous move, when a draw
// is not good enough for it (alpha >= 0).
inline bool BackMoveSkipped(int move, int alpha) {
  return alpha >= 0 && Current->reversible >= 2 && move == BackMove() && Board.square[To(move)] == 0;
}

// The opponent has a pawn on its seventh rank whose square ahead is empty.
template <int Us>
inline bool EnemyPawnAboutToPromote() {
  constexpr int T = Them<Us>;
  constexpr u64 seventh = RelativeRankMask<T>(6);
  const u64 pawns = Board.bb[Own<T>(WhitePawn)] & seventh;
  const u64 ahead = PushUp<T>(pawns);
  return (ahead & ~Occupied()) != 0;
}

// Removes piece classes from the capture targets while alpha is out of reach
// of what they could win; best takes the bound of the last rung taken.
template <int Us>
inline void DeltaLadder(int alpha, int e, int& best) {
  constexpr int T = Them<Us>;
  u64& target = Current->target;
  if (alpha < e + 200) return;
  target &= ~Board.bb[Own<T>(WhitePawn)];
  best = e + 200;
  if (alpha < e + 500) return;
  target &= ~(Board.bb[Own<T>(WhiteKnight)] | Board.bb[Own<T>(WhiteLight)] | Board.bb[Own<T>(WhiteDark)]);
  best = e + 500;
  if (alpha < e + 700) return;
  target &= ~Board.bb[Own<T>(WhiteRook)];
  best = e + 700;
  if (alpha < e + 1400) return;
  target &= ~Board.bb[Own<T>(WhiteQueen)];
  best = e + 1400;
}

constexpr int ChildFlags = FlagHashProbe | FlagPlyChecks | FlagEvaluate;

}  // namespace

template <int Us>
int QSearch(int alpha, int beta, int depth, int flags) {
  constexpr int T = Them<Us>;
  PlyState* const st = Current;

  if (PlyLimit(flags)) {
    Evaluate();
    return st->score;
  }
  // Draws by rule, whatever the flags.
  if (DrawByRule()) return 0;
  if (flags & FlagEvaluate) Evaluate();
  if (InCheck<Us>()) return QSearchInCheck<Us>(alpha, beta, depth, FlagHashProbe);

  // Stand pat
  int best = st->score + 3;
  if (best > alpha) {
    alpha = best;
    if (best >= beta) return best;
  }

  int goodCaptures = 0;
  int hashMove = 0;

  // Hash probe
  if (flags & FlagHashProbe) {
    if (const HashEntry* h = HashProbe(Current->key)) {
      if (h->low_depth) {
        if (h->low >= beta) return h->low;
        if (h->move) hashMove = h->move;
      }
      if (h->high_depth && h->high <= alpha) return h->high;
    }
  }

  // Delta pruning: piece classes that cannot lift the score to alpha
  const int e = st->score;
  st->target = Board.bb[T];
  DeltaLadder<Us>(alpha, e, best);

  // Searches one move with the opponent's quiescence (or its check answer);
  // true at a cutoff, with best holding the value.
  auto search = [&](int move, bool checking) {
    MakeSearchMove<Us>(move);
    const int v = checking ? -QSearchInCheck<T>(-beta, -alpha, depth - 1, ChildFlags)
                           : -QSearch<T>(-beta, -alpha, depth - 1, ChildFlags);
    UnmakeMove<Us>(move);
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        if (v >= beta) {
          HashStoreLower(Move(move), v, 1);
          return true;
        }
      }
    }
    return false;
  };

  // Hash move
  if (hashMove) {
    if (!(st->target & Bit(To(hashMove))) && !(hashMove & 0xe000) && alpha >= beta - 1) return beta - 1;
    if (IsPseudoLegal<Us>(hashMove) && PassesLegalityFilter<Us>(hashMove)) {
      goodCaptures = PieceValue[Board.square[To(hashMove)]] > PieceValue[Board.square[From(hashMove)]];
      if (search(hashMove, false)) return best;
    }
  }

  // Captures
  GenCaptures<Us>(st->moves);
  st->current = st->moves;
  while (int m = PickBest()) {
    if (m == hashMove || !PassesLegalityFilter<Us>(m)) continue;
    if (!ExchangeTest<Us>(m, -50)) continue;
    if (PieceValue[Board.square[To(m)]] > PieceValue[Board.square[From(m)]]) goodCaptures++;
    if (search(m, false)) return best;
  }

  // Checks
  if (depth >= 0 || ((depth == -1 || depth == -2) && e + 50 >= alpha)) {
    GenChecks<Us>(st->moves);
    st->current = st->moves;
    while (int m = PickBest()) {
      if (!PassesLegalityFilter<Us>(m) || BackMoveSkipped(m, alpha)) continue;
      if (!ExchangeTest<Us>(m, -50)) continue;
      if (search(m, true)) return best;
    }
  }

  // Quiet gain moves, when nothing wins material, nothing of ours hangs, no
  // discovered check and no enemy promotion are pending
  if (goodCaptures == 0 && e + 30 >= alpha && !(st->threat & Board.bb[Us]) &&
      !(st->xray[T] & Board.bb[T] & ~Board.bb[Own<T>(WhitePawn)]) && !EnemyPawnAboutToPromote<Us>()) {
    st->margin = alpha - e + 6;
    GenGainQuiets<Us>(st->moves);
    st->current = st->moves;
    while (int m = PickBest()) {
      if (!PassesLegalityFilter<Us>(m) || BackMoveSkipped(m, alpha)) continue;
      if (!ExchangeTest<Us>(m, -50)) continue;
      goodCaptures++;
      if (search(m, false)) return best;
      if (goodCaptures >= 3) break;
    }
  }

  HashStoreUpper(best, 1);
  return best;
}

template <int Us>
int QSearchInCheck(int alpha, int beta, int depth, int flags) {
  constexpr int T = Them<Us>;
  PlyState* const st = Current;

  int best = -MateValue + Ply();
  if (PlyLimit(flags)) {
    Evaluate();
    return st->score;
  }
  if (DrawByRule()) return 0;

  // Hash probe
  int hashMove = 0;
  if (flags & FlagHashProbe) {
    if (const HashEntry* h = HashProbe(Current->key)) {
      if (h->low_depth) {
        if (h->low >= beta) return h->low;
        if (h->move) hashMove = h->move;
      }
      if (h->high_depth && h->high <= alpha) return h->high;
    }
  }

  if (flags & FlagEvaluate) Evaluate();
  const int e = st->score;

  // Evasion targets: near alpha only captures can help
  st->target = ~u64(0);
  if (alpha >= e - 10) {
    st->target = Board.bb[T];
    best = e - 10;
    DeltaLadder<Us>(alpha, e, best);
  }
  if (best > alpha) alpha = best;

  i32* const end = GenEvasions<Us>(st->moves);
  if (end == st->moves) return best;
  const int single = end - st->moves == 1;
  if (!single) {
    ScoreQuiets(st->moves);
    if (hashMove && ((st->target & Bit(To(hashMove))) || (hashMove & 0xe000)))
      for (i32* p = st->moves; p < end; p++)
        if ((*p & 0xffff) == hashMove) *p |= 0x7fff << 16;
  }
  st->current = st->moves;

  int count = 0;
  while (int m = PickBest()) {
    if (!PassesLegalityFilter<Us>(m)) continue;
    count++;
    // Back move
    if (BackMoveSkipped(m, alpha)) {
      if (best < 0) best = 0;
      continue;
    }
    // Late and hopeless quiet evasions
    if (Board.square[To(m)] == 0 && !(m & 0xe000)) {
      if (count > 3 && !GivesCheck<Us>(m)) continue;
      const int g = e + Gain[Board.square[From(m)]][m & 0xfff] + 10;
      if (g <= alpha) {
        if (g > best) best = g;
        continue;
      }
    }
    MakeSearchMove<Us>(m);
    const int v = -QSearch<T>(-beta, -alpha, depth - 1 + single, ChildFlags);
    UnmakeMove<Us>(m);
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        if (v >= beta) return v;
      }
    }
  }
  return best;
}

template int QSearch<White>(int, int, int, int);
template int QSearch<Black>(int, int, int, int);
template int QSearchInCheck<White>(int, int, int, int);
template int QSearchInCheck<Black>(int, int, int, int);
