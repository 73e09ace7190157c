// Split points from the search's side: the owner serves the split point of
// its node (its own share of the moves, then help below its split point while
// its helpers finish theirs); a helper searches the move it took with the
// searches of this folder and reports it; a child's loop between helps.
#pragma once
#include "parallel/split.h"
#include "search/hash.h"

// A node's split point (see PrepareSplitPoint), with the hash date that its
// helpers take over.
inline SplitPoint* PrepareSplitNode(bool pvNode, int alpha, int beta, int depth, int singular) {
  SplitPoint* sp = PrepareSplitPoint(pvNode, alpha, beta, depth, singular);
  if (sp) sp->snapshot.date = HashDate;
  return sp;
}

// How the owner's serving of a split point ended.
enum SplitEnd {
  SplitFailLow,    // every entry done below beta: value the best of their results, alpha
                   // the split point's last
  SplitCutoff,     // an entry reached beta: value and move
  SplitHashBound,  // a bound in the hash table decided the node: value
};
struct SplitResult {
  SplitEnd end;
  int value;
  int move;
  int alpha;
};

// What the root adds to the owner's serving of its split point: ownMove
// before each entry the owner searches itself (k its number), newBest for
// each result, the owner's or a helper's, that beats every one before it
// (called without the lock, at the split node's position).
struct ServeHooks {
  void (*ownMove)(int move, int k);
  void (*newBest)(int move, int value);
};

// The owner works through the entries (lock held on entry, released on
// return), and does not return before every helper has reported or ended.
template <int Us> SplitResult ServeSplitPoint(SplitPoint& sp, const ServeHooks* hooks = nullptr);

// One pass of a child's life: waits while no search runs, else looks for
// work at the split points of every process and helps with what it finds.
void HelperIdleLoop();
