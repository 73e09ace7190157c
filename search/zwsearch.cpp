// The zero-window search of a side not in check, and its singular test that
// searches every move but one.
#include <algorithm>

#include "core/makemove.h"
#include "core/picker.h"
#include "parallel/process.h"
#include "search/helping.h"
#include "search/history.h"
#include "search/node.h"
#include "search/timeman.h"

namespace {

// Deepest ply whose node may still play a null move.  A null-move child does
// not test the ply, and may play a null move again; with the limit, every node
// without the ply test sits at ply 125 or less, so each of its children (at
// most ply 126, with the test) stops at once and nothing is ever made beyond
// the last state record.
constexpr int LastNullMovePly = 124;

// The move loop shared by the search and its singular test: futility mode,
// the staged picker, the prunings before and after making each move, the
// reductions and the re-search.  skip is the move already searched (the hash
// move) or excluded; threat the square the null move's refutation captured
// on.  Raises best and count; returns the move that reached beta (best is its
// value), or 0 when the picker is exhausted.  With a split point, every move
// after the first (with splitAll, every move) goes into it instead of being
// searched.
template <int Us>
int SearchMoves(int beta, int depth, int skip, u64 threat, int& best, int& count, bool& futilityMode,
                SplitPoint* split = nullptr, bool splitAll = false) {
  constexpr int They = Them<Us>;
  PlyState* const st = Current;
  const int E = st->score;

  // Loop set-up
  st->stage = StageGenCaptures;
  st->search_flags = 0;
  const int backMove = BackMoveAt(beta - 1);
  const int lmpLimit = LateMoveCount(depth);

  // Futility mode: only captures (of pieces worth the margin) and checks
  const int margin = FutilityMargin(depth);
  const int futVal = E + margin + FutilityBase;
  if (futVal < beta && depth <= FutilityMaxDepth) {
    futilityMode = true;
    st->stage = StageGenTargetCaptures;
    st->target = Board.bb[They];
    best = std::max(best, futVal);
    const int v = E + PawnCaptureMargin(depth);
    if (v < beta) {
      best = std::max(best, v);
      st->target &= ~Board.bb[Own<They>(WhitePawn)];
    }
  }

  const bool hasPieces = HasPieces<Us>();
  while (const int m = NextMove<Us>()) {
    if (m == skip || !PassesLegalityFilter<Us>(m)) continue;
    count++;
    if (m == backMove) {
      best = std::max(best, 0);
      continue;
    }
    const bool gc = st->stage == StageChecks || GivesCheck<Us>(m);
    const int ext = gc ? CheckExtension : PasserExtension<Us>(m, depth);
    const int newDepth = depth + ext - 2;
    int searchDepth = newDepth;

    if (IsQuiet(m)) {
      if (!gc) {
        if (st->stage == StageQuiets) {
          // Late-move pruning; the rest of the quiet moves come unsorted
          if (count > lmpLimit && !MoveTouches<Us>(m, threat)) {
            st->search_flags |= PickQuietsUnsorted;
            continue;
          }
          // Late-move reduction
          searchDepth = LateMoveDepth(depth, ext, count, ZeroWindowNode);
        }
        // Futility by the move's expected gain
        const int gain = GainOf(m);
        const int g = E + gain + GainMargin;
        if (g < beta && depth <= GainFutilityMaxDepth) {
          best = std::max(best, g);
          continue;
        }
        if (count > LateFutilityCount) {
          const int g2 = gain - LateFutilityStep * FloorLog2(count) + futVal;
          if (g2 < beta && depth <= FutilityMaxDepth) {
            best = std::max(best, g2);
            continue;
          }
        }
      }
      if (depth <= ExchangePruningMaxDepth && hasPieces && !ExchangeTest<Us>(m, PruneExchangeBound)) continue;
    } else {
      if (st->stage == StageTargetCaptures && !gc && depth <= ExchangePruningMaxDepth &&
          !ExchangeTest<Us>(m, PruneExchangeBound))
        continue;
      if (st->stage == StageBadCaptures && depth <= BadCaptureMaxDepth && !gc) continue;
    }

    // A split point takes the move instead, once the test by the child's
    // static score (which needs the move made) has let it through.
    const bool childTest = ChildFutilityApplies(gc, count, searchDepth);
    const bool toSplit = split && (count > 1 || splitAll);
    if (toSplit && !childTest) {
      AppendSplitMove(*split, m, searchDepth, newDepth, ext);
      continue;
    }

    MakeSearchMove<Us>(m);
    Evaluate();
    // Futility by the child's static score
    if (childTest) {
      const int v = ChildFutilityBound(depth, count, Current->score);
      if (v < beta) {
        best = std::max(best, v);
        UnmakeMove<Us>(m);
        continue;
      }
    }
    if (toSplit) {
      // Searched, the move is made and counted again: the trial counts none.
      UnmakeMove<Us>(m);
      Nodes--;
      AppendSplitMove(*split, m, searchDepth, newDepth, ext);
      continue;
    }
    const int v = SearchChild<Us>(ZeroWindowChild, {beta - 1, beta, searchDepth, newDepth, ext, ChildFlags(ext)});
    UnmakeMove<Us>(m);
    if (v > best) {
      best = v;
      if (v >= beta) return m;
    }
  }
  return 0;
}

// Counts the node and, in the master, polls the input now and then (which
// may abandon the search).
inline void NodeBookkeeping() {
  ReportNodes();
  if (ProcessRole.IsChild) return;
  if (PollDue()) {
    // A child that has ended leaves its slot: its open split points close.
    NoticeEndedChildren();
    InputPoll(true);
  }
}

}  // namespace

template <int Us>
int ZeroWindowSearch(int beta, int depth, int flags) {
  constexpr int They = Them<Us>;
  NodeBookkeeping();
  if (depth <= 1) return QSearch<Us>(beta - 1, beta, 1, flags);
  PlyState* const st = Current;
  const int ply = Ply();
  int value;
  if ((flags & FlagPlyChecks) && NodeEndsByRule(beta - 1, beta, &value)) return value;
  if (flags & FlagEvaluate) Evaluate();
  if (InCheck<Us>()) return ZeroWindowEvasion<Us>(beta, depth, FlagsMoveAndExtension(flags));
  const int E = st->score;

  // Static return (reverse futility)
  {
    const int v = E - StaticReturnMargin(depth);
    if (v >= beta && !EnemySeventhPawns<Us>() && !(flags & FlagNeedMove) && depth <= StaticReturnMaxDepth) return v;
  }

  // Razoring
  if (E + RazorMargin < beta && depth <= RazorMaxDepth) {
    const int q = QSearch<Us>(beta - 1, beta, 1, FlagsMove(flags) | FlagHashProbe);
    return std::max(E + RazorMargin, q);
  }

  // Main-table probe: the lower bound of the entry's move, the upper bound
  int hashMove;
  const TableProbe t = ProbeTable(beta, depth, flags, hashMove);
  if (t.ends) return t.value;
  const HashEntry& h = t.entry;
  int hashLowDepth = h.move ? int(h.low_depth) : -1;
  int hashLow = h.move && h.low_depth > 0 ? int(h.low) : -MateValue;
  const int hashHigh = h.high_depth > 0 ? int(h.high) : MateValue, hashHighDepth = h.high_depth;

  // PV-hash probe
  if (PvHashEndsNode(depth, flags, hashMove, hashLow, hashLowDepth, &value)) return value;

  int best = depth < FailHardDepth ? -MateValue + ply : beta - 1;

  // Internal iterative deepening
  if (depth >= IidMinDepth && !(flags & FlagNoNull) &&
      !(hashMove && hashLow >= beta && hashLowDepth >= depth - IidHashSlack) &&
      !(hashHigh < beta && hashHighDepth >= depth - IidHashSlack)) {
    const int v = ZeroWindowSearch<Us>(beta, depth - IidReduction, IidFlags(hashMove));
    if (v >= beta) {
      if (st->best) hashMove = st->best;
      hashLow = beta;
      hashLowDepth = depth - IidReduction;
    }
  }

  // Null move
  u64 threat = 0;
  if (depth >= NullMoveMinDepth && E + NullMoveMargin >= beta && !(flags & FlagNoNull) &&
      (depth >= NullMovePromotionDepth || !EnemyPawnCanPromote<Us>()) &&
      (hashHigh >= beta || hashHighDepth < depth - NullMoveHashSlack) &&
      (depth < NullMoveDeepDepth || hashLow >= beta) && beta > -MateThreshold && HasPieces<Us>() &&
      ply <= LastNullMovePly) {
    MakeSearchNullMove();
    const int v = -ZeroWindowSearch<They>(1 - beta, depth - NullMoveReduction, FlagHashProbe);
    const int refutation = Current->best;
    UnmakeNullMove();
    if (v >= beta) {
      if (depth < NullMoveDeepDepth) HashStoreLower(0, v, depth);
      return v;
    }
    if (refutation && Board.square[To(refutation)]) threat = Bit(To(refutation));
  }

  // Cutoff: the bound and the quiet-move statistics
  SplitPoint* split = nullptr;
  auto cutoff = [&](int m, int v) {
    st->best = m;
    if (depth >= FailHardDepth) v = std::min(v, beta);
    HashStoreLower(Move(m), v, depth);
    if (IsQuiet(m)) UpdateQuietCutoff(m, hashMove, (flags & FlagNoKiller) != 0, split != nullptr);
    return v;
  };

  // Hash move
  int count = 0;
  int singular = 0;
  if (hashMove && IsPseudoLegal<Us>(hashMove) && PassesLegalityFilter<Us>(hashMove)) {
    count = 1;
    int ext = GivesCheck<Us>(hashMove) ? CheckExtension : PasserExtension<Us>(hashMove, depth);
    // Singular extension: how far the other moves stay below beta
    if (depth >= SingularMinDepth && hashLow >= beta) {
      auto excluded = [&](int b, int d) { return ExcludedMoveSearch<Us>(b, d, hashMove); };
      const int plain = ext;
      ext = SingularExtension(ext, depth, flags, beta, hashLowDepth, excluded, NoSingularRecord);
      if (ext != plain) singular = ext;
    }
    // Recapture on the square the opponent just moved to
    if (depth < ExtensionMaxDepth && st->move && To(hashMove) == To(st->move) && Board.square[To(hashMove)])
      ext = std::max(ext, RecaptureExtension);
    const int newDepth = depth + ext - 2;
    const int noNull = hashLow >= beta && hashLowDepth >= depth - HashMoveNoNullSlack ? FlagNoNull : 0;
    const int v = SearchMove<Us>(hashMove, ZeroWindowChild,
                                 {beta - 1, beta, newDepth, newDepth, ext, ChildFlagsEvaluate(ext) | noNull});
    if (v > best) {
      best = v;
      if (v >= beta) return cutoff(hashMove, v);
    }
  }

  // Move loop; a deep node hands its later moves to a split point
  bool futilityMode = false;
  split = PrepareSplitNode(false, beta - 1, beta, depth, singular);
  // A node that the table has seen fail low (an upper bound below beta, no
  // move) will most likely fail low again: its first move need not be
  // searched alone before the others go to the split point.
  const bool splitAll = split && !hashMove && hashHigh < beta;
  if (const int m = SearchMoves<Us>(beta, depth, hashMove, threat, best, count, futilityMode, split, splitAll))
    return cutoff(m, best);

  // Stalemate: no legal move, not in check
  if (count == 0 && !futilityMode) {
    StoreStalemate();
    return 0;
  }

  // Split serving: this process and the helpers search the entries
  if (split) {
    OpenSplitPoint(*split);
    const SplitResult r = ServeSplitPoint<Us>(*split);
    if (r.end == SplitHashBound) return r.value;
    if (r.end == SplitCutoff) return cutoff(r.move, r.value);
    best = std::max(best, r.value);
  }

  // Fail low (from FailHardDepth best never left beta - 1)
  HashStoreUpper(best, depth);
  return best;
}

template <int Us>
int ExcludedMoveSearch(int beta, int depth, int excluded) {
  NodeBookkeeping();
  if (depth <= 1) return QSearch<Us>(beta - 1, beta, 1, 0);
  int best = beta - 1, count = 0;
  bool futilityMode = false;
  SearchMoves<Us>(beta, depth, excluded, 0, best, count, futilityMode);
  return best;
}

template int ZeroWindowSearch<White>(int, int, int);
template int ZeroWindowSearch<Black>(int, int, int);
template int ExcludedMoveSearch<White>(int, int, int);
template int ExcludedMoveSearch<Black>(int, int, int);
