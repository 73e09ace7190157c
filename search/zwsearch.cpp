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
// after the first goes into it instead of being searched.
template <int Us>
int SearchMoves(int beta, int depth, int skip, u64 threat, int& best, int& count, bool& futilityMode,
                SplitPoint* split = nullptr) {
  constexpr int They = Them<Us>;
  PlyState* const st = Current;
  const int E = st->score;

  // Loop set-up
  st->stage = 0;
  st->search_flags = 0;
  const int backMove = BackMoveAt(beta - 1);
  const int lmpLimit = depth * depth / 6 + 3;

  // Futility mode: only captures (of pieces worth the margin) and checks
  const int margin = 8 * (depth + 4 * std::max(depth - 7, 0));
  const int futVal = E + margin + 70;
  if (futVal < beta && depth <= 19) {
    futilityMode = true;
    st->stage = 10;
    st->target = Board.bb[They];
    best = std::max(best, futVal);
    const int v = E + 32 * depth + 200;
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
    const bool gc = st->stage == 13 || GivesCheck<Us>(m);
    const int ext = gc ? 1 : PasserExtension<Us>(m, depth);
    const int newDepth = depth + ext - 2;
    int searchDepth = newDepth;

    if (IsQuiet(m)) {
      if (!gc) {
        if (st->stage == 5) {
          // Late-move pruning; the rest of the quiet moves come unsorted
          if (count > lmpLimit && !MoveTouches<Us>(m, threat)) {
            st->search_flags |= 1;
            continue;
          }
          // Late-move reduction
          if (depth >= 6 && ext == 0 && count > 3) searchDepth = std::max(3, newDepth - FloorLog2(count));
        }
        // Futility by the move's expected gain
        const int gain = GainOf(m);
        const int g = E + gain + 10;
        if (g < beta && depth <= 3) {
          best = std::max(best, g);
          continue;
        }
        if (count > 7) {
          const int g2 = gain - 25 * FloorLog2(count) + futVal;
          if (g2 < beta && depth <= 19) {
            best = std::max(best, g2);
            continue;
          }
        }
      }
      if (depth <= 9 && hasPieces && !ExchangeTest<Us>(m, -50)) continue;
    } else {
      if (st->stage == 11 && !gc && depth <= 9 && !ExchangeTest<Us>(m, -50)) continue;
      if (st->stage == 7 && depth <= 5 && !gc) continue;
    }

    if (split && count > 1) {
      AppendSplitMove(*split, m, searchDepth, newDepth, st->stage, ext);
      continue;
    }

    MakeSearchMove<Us>(m);
    Evaluate();
    // Futility by the child's static score
    if (!gc && count > 7) {
      const int v = margin - Current->score - 25 * FloorLog2(count) + 90;
      if (v < beta && searchDepth <= 13) {
        best = std::max(best, v);
        UnmakeMove<Us>(m);
        continue;
      }
    }
    int v = -ZeroWindowSearch<They>(1 - beta, searchDepth, ChildFlags(ext));
    if (v >= beta && searchDepth < newDepth)
      v = -ZeroWindowSearch<They>(1 - beta, newDepth, ChildFlagsNoNull(ext));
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
    const int v = E - 90 - 8 * depth - 32 * std::max(depth - 5, 0);
    if (v >= beta && !EnemySeventhPawns<Us>() && !(flags & FlagNeedMove) && depth <= 13) return v;
  }

  // Razoring
  if (E + 50 < beta && depth <= 3) {
    const int q = QSearch<Us>(beta - 1, beta, 1, FlagsMove(flags) | FlagHashProbe);
    return std::max(E + 50, q);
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

  int best = depth < 10 ? -MateValue + ply : beta - 1;

  // Internal iterative deepening
  if (depth >= 12 && !(flags & FlagNoNull) && !(hashMove && hashLow >= beta && hashLowDepth >= depth - 12) &&
      !(hashHigh < beta && hashHighDepth >= depth - 12)) {
    const int v = ZeroWindowSearch<Us>(beta, depth - 8, IidFlags(hashMove));
    if (v >= beta) {
      if (st->best) hashMove = st->best;
      hashLow = beta;
      hashLowDepth = depth - 8;
    }
  }

  // Null move
  u64 threat = 0;
  if (depth >= 4 && E + 3 >= beta && !(flags & FlagNoNull) && (depth >= 10 || !EnemyPawnCanPromote<Us>()) &&
      (hashHigh >= beta || hashHighDepth < depth - 10) && (depth < 12 || hashLow >= beta) && beta > -30000 &&
      HasPieces<Us>() && ply <= LastNullMovePly) {
    MakeSearchNullMove();
    const int v = -ZeroWindowSearch<They>(1 - beta, depth - 8, FlagHashProbe);
    const int refutation = Current->best;
    UnmakeNullMove();
    if (v >= beta) {
      if (depth < 12) HashStoreLower(0, v, depth);
      return v;
    }
    if (refutation && Board.square[To(refutation)]) threat = Bit(To(refutation));
  }

  // Cutoff: the bound and the quiet-move statistics
  SplitPoint* split = nullptr;
  auto cutoff = [&](int m, int v) {
    st->best = m;
    if (depth >= 10) v = std::min(v, beta);
    HashStoreLower(Move(m), v, depth);
    if (IsQuiet(m)) UpdateQuietCutoff(m, hashMove, (flags & FlagNoKiller) != 0, split != nullptr);
    return v;
  };

  // Hash move
  int count = 0;
  int singular = 0;
  if (hashMove && IsPseudoLegal<Us>(hashMove) && PassesLegalityFilter<Us>(hashMove)) {
    count = 1;
    int ext = GivesCheck<Us>(hashMove) ? 1 : PasserExtension<Us>(hashMove, depth);
    // Singular extension: how far the other moves stay below beta
    if (depth >= 16 && hashLow >= beta) {
      auto excluded = [&](int b, int d) { return ExcludedMoveSearch<Us>(b, d, hashMove); };
      const int plain = ext;
      ext = SingularExtension(ext, depth, flags, beta, hashLowDepth, excluded, NoSingularRecord);
      if (ext != plain) singular = ext;
    }
    // Recapture on the square the opponent just moved to
    if (depth < 16 && st->move && To(hashMove) == To(st->move) && Board.square[To(hashMove)])
      ext = std::max(ext, 2);
    const int newDepth = depth + ext - 2;
    const int noNull = hashLow >= beta && hashLowDepth >= depth - 12 ? FlagNoNull : 0;
    MakeSearchMove<Us>(hashMove);
    const int v = -ZeroWindowSearch<They>(1 - beta, newDepth, ChildFlagsEvaluate(ext) | noNull);
    UnmakeMove<Us>(hashMove);
    if (v > best) {
      best = v;
      if (v >= beta) return cutoff(hashMove, v);
    }
  }

  // Move loop; in the master a deep node hands its later moves to a split point
  bool futilityMode = false;
  split = PrepareSplitNode(false, beta - 1, beta, depth, singular);
  if (const int m = SearchMoves<Us>(beta, depth, hashMove, threat, best, count, futilityMode, split))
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
  }

  // Fail low (at depth >= 10 best never left beta - 1)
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
