// Split points and helping.  Only the master splits: a deep node of its
// zero-window or PV search puts its remaining moves into the split point of
// its ply, and children take moves from there, search them on their own
// boards and report the results.  The owner never waits for a child: when it
// has done what it can, it takes over what the children still hold.
#pragma once
#include "core/board.h"
#include "parallel/shared.h"

// Thrown by a helping child's node report when the owner no longer needs its
// move; caught where the child took the move.
struct HelpAbort {};

// Nodes of this process already added to the shared total.
extern i64 LastSharedNodes;

// The count goes to the shared total and the helping loop is polled.
void ReportNodesNow();
// Every 16 nodes.
inline void ReportNodes() {
  if (i64(Nodes) >= LastSharedNodes + 16) ReportNodesNow();
}

// Whether processes search together: the shared area is there, more than
// one process is asked for, and this is the master.  Then a node may hand its
// moves to helping processes, and each process is bound to a processor.
bool SplittingEnabled();

// Nodes searched by all processes in the current search (with this process's
// count not yet reported).
u64 TotalNodes();
// A new search: this process's count and the shared total start from 0.
void ResetNodeTotals();
// The own slot's active word (atomic exchange); nothing without the area.
void SetSearchActive(bool active);

// The position of Current into a snapshot, and back (Current := StateStack[ply]).
void CopyToSplitPoint(PositionSnapshot& snapshot);
void CopyFromSplitPoint(const PositionSnapshot& snapshot, int ply);

// The master's node at the current ply, before its move loop: the split
// point of this ply, prepared, when the node is deep enough and processes
// search together; otherwise nullptr and the node searches alone.
SplitPoint* PrepareSplitPoint(bool pvNode, int alpha, int beta, int depth, int singular);
// Instead of searching a move: an entry (children cannot see it yet).
void AppendSplitMove(SplitPoint& sp, int move, int reducedDepth, int fullDepth, int stage, int extension);
// After the picker is exhausted: locks, opens; the lock stays held.
void OpenSplitPoint(SplitPoint& sp);

// How the owner's serving of a split point ended.
enum SplitEnd {
  SplitFailLow,    // every entry done below beta; alpha is the split point's last
  SplitCutoff,     // an entry reached beta: value and move
  SplitHashBound,  // a bound in the hash table decided the node: value
};
struct SplitResult {
  SplitEnd end;
  int value;
  int move;
  int alpha;
};
// The owner works through the entries (lock held on entry, released on return).
template <int Us> SplitResult ServeSplitPoint(SplitPoint& sp);

// Closes a split point: children still holding its moves get the stop flag.
void CloseSplitPoint(SplitPoint& sp, bool lockHeld);
// Closes the own split points from number first to 127.
void AbandonSplitPoints(int first);

// The helping side: with fromSearch, from every node report (it may throw
// HelpAbort in a child); without, one pass of a child's top-level wait.
void IdleLoop(bool fromSearch);

// The candidate priority of a split point for a child looking for work: k is
// the first entry after cursor not taken yet.
int SplitPriority(int depth, int singular, int joinedMask, int cursor, int k);
// The entry a child may take at an open split point (the first one after the
// owner's cursor that is not taken, never the last), or -1.
int SplitCandidate(const SplitPoint& sp);
