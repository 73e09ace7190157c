// Split points and the choice of work.  Every process splits: a deep node of
// its zero-window or PV search (and the master's root) puts its remaining
// moves into the split point of its ply in its own slot, and processes with
// nothing to do take moves from the split points of every slot, search them
// on their own boards and report the results.  An owner whose own moves are
// done helps below its split point while its helpers finish.  This file keeps
// the records, the entries' states, the help frames and the node totals; how
// a move is searched is the search's.
#pragma once
#include "core/board.h"
#include "parallel/shared.h"

// Thrown by a node report when a move this process helps with is no longer
// wanted (its split point closed, or its result no longer needed); level is
// the help frame it belongs to, 0 the outermost.  Caught where that help
// started.
struct HelpAbort {
  int level;
};

// Nodes of this process at its last report to its slot.
extern i64 LastSharedNodes;

// The count goes to the own slot and the slot's flags are looked at: quit
// ends the process, a stop that concerns a help being searched throws
// HelpAbort.
void ReportNodesNow();
// Every 16 nodes.
inline void ReportNodes() {
  if (i64(Nodes) >= LastSharedNodes + 16) ReportNodesNow();
}

// Nodes searched by all processes in the current search.
u64 TotalNodes();
// Master, at a new search: every process's count starts from 0.
void ResetNodeTotals();
// Master, after ResetNodeTotals (and at ponderhit): go nodes for the helpers.
// A helper that finds the total at limit stops counting nodes until the
// master has ended the search, so a master kept off its processor by a busy
// machine finds the total no further past the limit (0: no limit).
void SetHelperNodeLimit(i64 limit);
// The own slot's active word (atomic exchange); nothing without the area.
// The master going active wakes the children that wait for a search.
void SetSearchActive(bool active);

// The position of Current into a snapshot, and back (Current := StateStack[ply]).
// The snapshot's date is the search's to write and read.
void CopyToSplitPoint(PositionSnapshot& snapshot);
void CopyFromSplitPoint(const PositionSnapshot& snapshot, int ply);
// A helper's position at a split node: the snapshot at the split point's ply,
// with what the searches read of the ply above it.
void EnterSplitNode(const SplitPoint& sp);

// Nodes at least MinSplitDepth deep (half-plies) split, at plies 0 (the
// master's root alone) to LastSplitPly; while some process looks for work,
// nodes at least MinLookerSplitDepth deep split too.  Splitting the shallower
// nodes only while a process waits gained time to depth with 12 processes
// (and a little with 8); splitting from 10 did as well as from 8, splitting
// from 6, or splitting the deeper nodes too only while one waits, did worse.
constexpr int MinSplitDepth = 12;
constexpr int MinLookerSplitDepth = 8;
constexpr int LastSplitPly = 99;

// The node at the current ply, before its move loop: the split point of this
// ply, prepared, when the node is deep enough and processes search together;
// otherwise nullptr and the node searches alone.
SplitPoint* PrepareSplitPoint(bool pvNode, int alpha, int beta, int depth, int singular);
// Instead of searching a move: an entry (nobody else can see it yet).
void AppendSplitMove(SplitPoint& sp, int move, int reducedDepth, int fullDepth, int extension);
// After the picker is exhausted: locks, opens; the lock stays held.
void OpenSplitPoint(SplitPoint& sp);
// Closes a split point: processes still holding its moves get the stop flag.
void CloseSplitPoint(SplitPoint& sp, bool lockHeld);
// Closes the own split points from number first to 127.
void AbandonSplitPoints(int first);
// The slot and number of a split point.
int SplitOwner(const SplitPoint& sp);
int SplitNumber(const SplitPoint& sp);

// ---- The owner's side (lock held in each)

// The first free entry, now taken by the owner (the cursor moves there); -1
// when none is free.
int OwnerTakeEntry(SplitPoint& sp);
// The first entry held by another process, now the owner's: the holder (alive
// or not) gets the stop flag.  -1 if none.
int OwnerTakeOver(SplitPoint& sp);
// Some entry is held by another process and not done.
bool EntriesOut(const SplitPoint& sp);
// The result of an entry searched by the owner.
void RecordOwnResult(SplitPoint& sp, int k, int v);

// ---- The helping side

// What a process helps with: entry k of sp, taken while sp served the node
// numbered sequence.  Innermost last.
struct HelpFrame {
  SplitPoint* sp;
  int k;
  u32 sequence;
};
constexpr int MaxHelpFrames = 64;
extern HelpFrame HelpFrames[MaxHelpFrames];
extern int HelpDepth;

// The candidate priority of a split point for a process looking for work: k
// is the entry it would take.
int SplitPriority(int depth, int singular, int joinedMask, int cursor, int k);
// The entry a helper may take at an open split point (the first free one after
// the owner's cursor, else the first free one before it), or -1.
int SplitCandidate(const SplitPoint& sp);
// The best entry among the open split points of the other processes (with
// below, only those whose chain of helps leads to below: an owner waiting for
// its helpers), taken: its frame is pushed and the lock stays held.  nullptr
// when there is none.
SplitPoint* TakeWork(const SplitPoint* below);
// After a help at sp that ended searched (the position is the split node's
// again): the next free entry of the same split point, still serving the
// same node (sequence), taken as TakeWork takes it (lock held); false when
// there is none.
bool TakeAgain(SplitPoint& sp, u32 sequence);
// The innermost help has ended: with searched, its result v is reported when
// it is still wanted (under the lock); without, its entry is given back when
// it is still this process's.  The frame is popped and the own split points
// opened during the help are closed.
void EndHelp(bool searched, int v);
// The own slot's quit flag ends the process; a stop that concerns a help
// throws HelpAbort.  For loops that count no nodes.
void PollSlotFlags();

// ---- Idle processes

// The master's root for processes without work.  The master publishes the
// position of each search as it starts (Current at the root) and the depth of
// each iteration (0 once the search has ended).
void PublishRoot(int hashDate);
void PublishRootDepth(int depth);
// A process without work: the master's root into StateStack[0] (Current
// there) and the later of the two hash dates into date; returns the master's
// iteration depth, or 0 (nothing taken) when none runs.
int TakeRoot(u16* date);
// From 8 processes on, the last child never helps: through the whole search
// it searches the master's root on its own, deeper than the master's
// iteration, and fills the shared tables for it.
bool RootSearcher();
// While a process searches the root on its own (nothing of it splits), its
// node reports look now and then and throw IdleAbort once the master's search
// or root has changed, or, unless it is a root searcher, once another
// process's split point has work.
extern bool IdleSearching;
struct IdleAbort {};

// The own slot counts among the processes looking for work, or no longer.  A
// process killed in between leaves at most one count too many, which only
// makes shallower nodes split; the master drops a dead process's count when
// it notices the end, and every count at a restart.
void SetLookingForWork(bool looking);
// The slot's count dropped (its own process, or the master for a process
// that has ended).
void DropLookingForWork(ProcessSlot& slot);

// A child with nothing to do: waits on its wake object until the master
// searches (or ms pass), then returns.
void WaitForSearch(int ms);
// A child that found no work during a search: a short pause, longer the longer
// it has found none (fruitless counts the looks since the last work).
void PauseIdle(int fruitless);
// The master's search is running (its slot is active).
bool MasterSearching();
