// The perft walk over the search's move set: it evaluates like the search
// before each node's moves are picked, and makes them as the search does.
#include "search/perft.h"

#include "core/attacks.h"
#include "core/board.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/search.h"

void PerftEvaluate() { Evaluate(); }

namespace {

// Starts the picker of the node at Current as the search would.
template <int Us>
void StartNode(PerftPrepare prepare) {
  // Must come first: the stage choice below reads the attack sets that prepare fills.
  prepare();
  PlyState* st = Current;
  st->stage = (st->att[Them<Us>] & Board.bb[Own<Us>(WhiteKing)]) ? StageGenEvasions : StageGenCaptures;
  // Sibling nodes reuse this ply record, so killers left in it must not reach the picker.
  st->killer[0] = st->killer[1] = 0;
  st->search_flags = 0;
}

// Recurses with the colours swapped, adding to one shared stats; depth must be at least 1.
template <int Us>
void Count(int depth, PerftPrepare prepare, bool verify, PerftStats& stats) {
  StartNode<Us>(prepare);
  while (int m = NextMove<Us>()) {
    if (!PassesLegalityFilter<Us>(m)) continue;
    // Without verify the last ply is counted unmade, so the total rests on the legality filter
    // alone.
    if (depth == 1 && !verify) {
      stats.leaves++;
      continue;
    }
    MakeSearchMove<Us>(m);
    // Us has just moved, so its own king is tested; an illegal move still counts towards leaves.
    if (verify && SquareAttacked(KingSquare(Us), Them<Us>)) stats.illegal++;
    if (depth == 1)
      stats.leaves++;
    else
      Count<Them<Us>>(depth - 1, prepare, verify, stats);
    UnmakeMove<Us>(m);
  }
}

// Each move made takes one stack record: at ply 3 at most StackSize - 4 more fit. The result can
// be zero or negative.
int BoundDepth(int depth) {
  const int room = StackSize - 1 - Ply();
  return depth < room ? depth : room;
}

template <int Us>
u64 DivideRoot(int depth, void (*report)(int, u64), PerftPrepare prepare) {
  StartNode<Us>(prepare);
  u64 total = 0;
  while (int m = NextMove<Us>()) {
    if (!PassesLegalityFilter<Us>(m)) continue;
    PerftStats stats;
    if (depth <= 1) {
      // The root move is itself the leaf, and Count must not be entered with depth 0.
      stats.leaves = 1;
    } else {
      MakeSearchMove<Us>(m);
      Count<Them<Us>>(depth - 1, prepare, false, stats);
      UnmakeMove<Us>(m);
    }
    report(m, stats.leaves);
    total += stats.leaves;
  }
  return total;
}

}  // namespace

PerftStats Perft(int depth, PerftPrepare prepare, bool verify) {
  PerftStats stats;
  depth = BoundDepth(depth);
  if (depth <= 0) {
    stats.leaves = 1;
    return stats;
  }
  ForColour(Current->turn, [&]<int Us>() { Count<Us>(depth, prepare, verify, stats); });
  return stats;
}

u64 Divide(int depth, void (*report)(int, u64), PerftPrepare prepare) {
  depth = BoundDepth(depth);
  // The position itself is the one leaf, and report is not called.
  if (depth <= 0) return 1;
  return ForColour(Current->turn, [&]<int Us>() { return DivideRoot<Us>(depth, report, prepare); });
}
