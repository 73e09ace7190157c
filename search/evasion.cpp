// The zero-window search of a side in check, over its evasions, and its
// singular test that searches every evasion but one.
#include <algorithm>

#include "core/makemove.h"
#include "core/movegen.h"
#include "core/picker.h"
#include "search/node.h"

namespace {

// Picks and searches the evasions in Current's list (already generated):
// back move, late-move pruning and gain futility of quiet evasions,
// logarithmic reductions with a full-depth re-search after a fail high.
// single is the single-reply extension (SingleReplyExtension or 0).  The children evaluate
// themselves.  Returns the move that reached beta (best is its value), or 0
// when the list is exhausted.
template <int Us>
int SearchEvasions(int beta, int depth, int skip, int single, int& best, int& count) {
  PlyState* const st = Current;
  const int E = st->score;
  const int backMove = BackMoveAt(beta - 1);
  const int lmpLimit = LateMoveCount(depth);
  ScoreQuiets(st->moves);
  st->current = st->moves;
  while (const int m = PickBest()) {
    if (m == skip || !PassesLegalityFilter<Us>(m)) continue;
    count++;
    if (m == backMove) {
      best = std::max(best, 0);
      continue;
    }
    const bool gc = GivesCheck<Us>(m);
    const int ext = gc ? CheckExtension : std::max(single, PasserExtension<Us>(m, depth));
    const int newDepth = depth + ext - 2;
    int searchDepth = newDepth;
    if (IsQuiet(m) && !gc) {
      if (count > lmpLimit) continue;
      const int g = E + GainOf(m) + GainMargin;
      if (g < beta && depth <= GainFutilityMaxDepth) {
        best = std::max(best, g);
        continue;
      }
      searchDepth = LateMoveDepth(depth, ext, count, InCheckNode);
    }
    const int v =
        SearchMove<Us>(m, ZeroWindowChild, {beta - 1, beta, searchDepth, newDepth, ext, ChildFlagsEvaluate(ext)});
    if (v > best) {
      best = v;
      if (v >= beta) return m;
    }
  }
  return 0;
}

}  // namespace

template <int Us>
int ZeroWindowEvasion(int beta, int depth, int flags) {
  if (depth <= 1) return QSearchInCheck<Us>(beta - 1, beta, 1, flags);
  PlyState* const st = Current;
  int best = -MateValue + Ply();
  int value;
  if ((flags & FlagPlyChecks) && NodeEndsByRule(beta - 1, beta, &value)) return value;

  // Main-table probe: the depth of the entry's move, the entry's lower bound
  // when not too shallow
  int hashMove;
  const TableProbe t = ProbeTable(beta, depth, flags, hashMove);
  if (t.ends) return t.value;
  const HashEntry& h = t.entry;
  int hashDepth = h.move ? int(h.low_depth) : -1;
  int hashLow = t.found && h.low_depth >= depth - EvasionHashSlack ? std::max(-MateValue, int(h.low)) : -MateValue;

  // PV-hash probe
  if (PvHashEndsNode(depth, flags, hashMove, hashLow, hashDepth, &value)) return value;

  if (hashDepth >= depth && hashLow > -MateThreshold) best = std::min(std::max(best, hashLow), beta - 1);

  if (flags & FlagEvaluate) Evaluate();
  const int E = st->score;

  // Targets: near the bottom and well below beta only captures of pieces
  // worth the margin (and promotions by a push) are tried
  if (depth <= EvasionTargetsMaxDepth)
    EvasionTargets<Us>(beta - 1, E, best);
  else
    st->target = ~u64(0);

  const i32* const end = GenEvasions<Us>(st->moves);
  if (end == st->moves) return best;
  const int single = end - st->moves == 1 ? SingleReplyExtension : 0;
  int count = 0;

  // Cutoff: the bound and the move (no killers or history in check)
  auto cutoff = [&](int m, int v) {
    st->best = m;
    HashStoreLower(Move(m), v, depth);
    return v;
  };

  // Hash move
  if (hashMove && IsPseudoLegal<Us>(hashMove) && PassesLegalityFilter<Us>(hashMove)) {
    count = 1;
    int ext = GivesCheck<Us>(hashMove) ? CheckExtension : std::max(single, PasserExtension<Us>(hashMove, depth));
    // Singular test over the other evasions
    if (depth >= SingularMinDepth && hashLow >= beta) {
      auto excluded = [&](int b, int d) { return ExcludedMoveEvasion<Us>(b, d, hashMove); };
      ext = SingularExtension(ext, depth, flags, beta, hashDepth, excluded, NoSingularRecord);
    }
    const int newDepth = depth + ext - 2;
    MakeSearchMove<Us>(hashMove);
    Evaluate();
    if (InCheck<Us>()) {
      // The mover's king is still attacked in the child's evaluation block:
      // pseudo-legal but not an evasion, so not searched, not counted
      UnmakeMove<Us>(hashMove);
      count = 0;
    } else {
      const int noNull = hashLow >= beta && hashDepth >= depth - HashMoveNoNullSlack ? FlagNoNull : 0;
      const int v =
          SearchChild<Us>(ZeroWindowChild, {beta - 1, beta, newDepth, newDepth, ext, ChildFlags(ext) | noNull});
      UnmakeMove<Us>(hashMove);
      if (v > best) {
        best = v;
        if (v >= beta) return cutoff(hashMove, v);
      }
    }
  }

  // The other evasions (the list as the singular tests left it)
  if (const int m = SearchEvasions<Us>(beta, depth, hashMove, single, best, count))
    return cutoff(m, best);

  HashStoreUpper(best, depth);
  return best;
}

template <int Us>
int ExcludedMoveEvasion(int beta, int depth, int excluded) {
  if (depth <= 1) return QSearchInCheck<Us>(beta - 1, beta, 1, 0);
  PlyState* const st = Current;
  int best = beta - 1, count = 0;
  if (GenEvasions<Us>(st->moves) == st->moves) return best;
  SearchEvasions<Us>(beta, depth, excluded, 0, best, count);
  return best;
}

template int ZeroWindowEvasion<White>(int, int, int);
template int ZeroWindowEvasion<Black>(int, int, int);
template int ExcludedMoveEvasion<White>(int, int, int);
template int ExcludedMoveEvasion<Black>(int, int, int);
