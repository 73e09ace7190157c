// Quiescence search: captures, promotions, some checks and a few quiet gain
// moves below the nominal depth, and its companion for a side in check.
#include "core/bits.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/node.h"

namespace {

// The node must end here without making a move, with *value: at ply 126 and
// beyond with ply checks, and always at the last record of the state stack,
// whose children would need a record beyond it (the static score); by a draw
// rule, whatever the flags (0).
inline bool QNodeEndsByRule(int flags, int* value) {
  const int ply = Ply();
  if (ply >= StackSize - 1 || (ply >= 126 && (flags & FlagPlyChecks))) {
    Evaluate();
    return *value = Current->score, true;
  }
  if (DrawByRule()) return *value = 0, true;
  return false;
}

// The hash probe of a quiescence node (with FlagHashProbe): a lower bound of
// any depth at beta or above, or an upper bound of any depth at alpha or
// below, ends the node with *value (the date is left as it is); the move of a
// lower bound becomes *hashMove.
inline bool QTableEndsNode(int alpha, int beta, int flags, int* hashMove, int* value) {
  if (!(flags & FlagHashProbe)) return false;
  HashEntry h;
  if (!HashCopy(Current->key, &h)) return false;
  if (h.low_depth) {
    if (h.low >= beta) return *value = h.low, true;
    if (h.move) *hashMove = h.move;
  }
  if (h.high_depth && h.high <= alpha) return *value = h.high, true;
  return false;
}

// Every quiescence child probes the table, tests the ply and evaluates.
constexpr int QChildFlags = ChildFlagsEvaluate(0);

}  // namespace

template <int Us>
int QSearch(int alpha, int beta, int depth, int flags) {
  constexpr int T = Them<Us>;
  PlyState* const st = Current;

  int value;
  if (QNodeEndsByRule(flags, &value)) return value;
  if (flags & FlagEvaluate) Evaluate();
  if (InCheck<Us>()) return QSearchInCheck<Us>(alpha, beta, depth, FlagHashProbe);

  // Stand pat
  int best = st->score + StandPatBonus;
  if (best > alpha) {
    alpha = best;
    if (best >= beta) return best;
  }

  int goodCaptures = 0;
  int hashMove = 0;

  // Hash probe
  if (QTableEndsNode(alpha, beta, flags, &hashMove, &value)) return value;

  // Delta pruning: piece classes that cannot lift the score to alpha
  const int e = st->score;
  st->target = Board.bb[T];
  DeltaLadder<Us>(alpha, e, best);

  // Searches one move with the opponent's quiescence (or its check answer);
  // true at a cutoff, with best holding the value.
  auto search = [&](int move, bool checking) {
    MakeSearchMove<Us>(move);
    const int v = checking ? -QSearchInCheck<T>(-beta, -alpha, depth - 1, QChildFlags)
                           : -QSearch<T>(-beta, -alpha, depth - 1, QChildFlags);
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
    if (!(st->target & Bit(To(hashMove))) && !IsEpOrPromotion(hashMove) && alpha >= beta - 1) return beta - 1;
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
    if (!ExchangeTest<Us>(m, PruneExchangeBound)) continue;
    if (PieceValue[Board.square[To(m)]] > PieceValue[Board.square[From(m)]]) goodCaptures++;
    if (search(m, false)) return best;
  }

  // Checks
  if (depth >= 0 || ((depth == -1 || depth == -2) && e + QCheckMargin >= alpha)) {
    GenChecks<Us>(st->moves);
    st->current = st->moves;
    while (int m = PickBest()) {
      if (!PassesLegalityFilter<Us>(m) || m == BackMoveAt(alpha)) continue;
      if (!ExchangeTest<Us>(m, PruneExchangeBound)) continue;
      if (search(m, true)) return best;
    }
  }

  // Quiet gain moves, when nothing wins material, nothing of ours hangs, no
  // discovered check and no enemy promotion are pending
  if (goodCaptures == 0 && e + QGainMargin >= alpha && !(st->threat & Board.bb[Us]) &&
      !(st->xray[T] & Board.bb[T] & ~Board.bb[Own<T>(WhitePawn)]) && !EnemyPawnCanPromote<Us>()) {
    st->margin = alpha - e + QGainSlack;
    GenGainQuiets<Us>(st->moves);
    st->current = st->moves;
    while (int m = PickBest()) {
      if (!PassesLegalityFilter<Us>(m) || m == BackMoveAt(alpha)) continue;
      if (!ExchangeTest<Us>(m, PruneExchangeBound)) continue;
      goodCaptures++;
      if (search(m, false)) return best;
      if (goodCaptures >= QGainMoves) break;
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
  int value;
  if (QNodeEndsByRule(flags, &value)) return value;

  // Hash probe
  int hashMove = 0;
  if (QTableEndsNode(alpha, beta, flags, &hashMove, &value)) return value;

  if (flags & FlagEvaluate) Evaluate();
  const int e = st->score;

  // Evasion targets: near alpha only captures can help
  EvasionTargets<Us>(alpha, e, best);
  if (best > alpha) alpha = best;

  i32* const end = GenEvasions<Us>(st->moves);
  if (end == st->moves) return best;
  const int single = end - st->moves == 1;
  if (!single) {
    ScoreQuiets(st->moves);
    if (hashMove && ((st->target & Bit(To(hashMove))) || IsEpOrPromotion(hashMove)))
      for (i32* p = st->moves; p < end; p++)
        if ((*p & 0xffff) == hashMove) *p |= 0x7fff << 16;
  }
  st->current = st->moves;

  int count = 0;
  while (int m = PickBest()) {
    if (!PassesLegalityFilter<Us>(m)) continue;
    count++;
    // Back move
    if (m == BackMoveAt(alpha)) {
      if (best < 0) best = 0;
      continue;
    }
    // Late and hopeless quiet evasions
    if (IsQuiet(m)) {
      if (count > QEvasionCount && !GivesCheck<Us>(m)) continue;
      const int g = e + GainOf(m) + GainMargin;
      if (g <= alpha) {
        if (g > best) best = g;
        continue;
      }
    }
    MakeSearchMove<Us>(m);
    const int v = -QSearch<T>(-beta, -alpha, depth - 1 + single, QChildFlags);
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
