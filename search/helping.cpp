// Serving and helping at split points: the moves of a split node searched by
// its owner and its helpers, the owner's wait for its helpers, and the
// child's loop between helps.
#include "search/helping.h"

#include <algorithm>
#include <cstring>

#include "core/makemove.h"
#include "parallel/process.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/node.h"
#include "search/search.h"
#include "search/timeman.h"

namespace {

// One entry's move searched with the split node's window, by its owner or a
// helper: a zero-window search with a re-search at full depth (the PV search
// in a PV node).  The child is evaluated by its own search: the node did not
// evaluate it.
template <int Us>
int SearchSplitMove(bool pvNode, int move, int alpha, int beta, int reduced, int full, int extension) {
  return SearchMove<Us>(move, pvNode ? ZeroThenPvChild : ZeroWindowChild,
                        {pvNode ? alpha : beta - 1, beta, reduced, full, extension, ChildFlagsEvaluate(extension)});
}

// The help of the innermost frame, whose entry this process has just taken
// (lock held on entry, released here): the move searched at the split node's
// ply and reported.  A help that is no longer wanted ends at the process's
// next node report; one abandoned for an outer help gives its move back.
// Without enter the process stands at the split node already (its help
// before at the same split point ended searched).  Returns whether the move
// was searched, which leaves the position at the split node.
bool Help(SplitPoint& sp, bool enter = true) {
  const int level = HelpDepth - 1;
  const SplitMove& e = sp.entries[HelpFrames[level].k];
  const int move = e.move_code, alpha = sp.alpha, beta = sp.beta;
  const bool pvNode = sp.pv_node != 0;
  const int reduced = e.reduced_depth, full = e.full_depth, extension = e.extension;
  if (enter) {
    EnterSplitNode(sp);
    // The later of the two hash dates, counted as wrapping 16-bit values.
    const u16 date = u16(sp.snapshot.date);
    if (i16(u16(date - HashDate)) > 0) HashDate = date;
  }
  OptexUnlock(sp);
  int v;
  try {
    v = ForColour(Current->turn, [&]<int Us>() {
      return SearchSplitMove<Us>(pvNode, move, alpha, beta, reduced, full, extension);
    });
  } catch (const HelpAbort& abort) {
    EndHelp(false, 0);
    if (abort.level < level) throw;
    return false;
  } catch (...) {
    EndHelp(false, 0);
    throw;
  }
  EndHelp(true, v);
  return true;
}

// An owner helping below its split point first keeps what the help will
// overwrite of its own node: the board, the key history, the ply and its
// state record (a help one ply deeper writes the move and score it reads
// one ply up there).
struct OwnNode {
  PlyState* current;
  PlyState state;
  BoardState board;
  i32 historyCount;
  u64 keys[KeyHistorySize];
};
OwnNode Saved[MaxHelpFrames];

void HelpBelow(SplitPoint& target, int ownLevel) {
  OwnNode& s = Saved[ownLevel];
  s.current = Current;
  memcpy(static_cast<void*>(&s.state), Current, sizeof(PlyState));
  s.board = Board;
  s.historyCount = HistoryCount;
  memcpy(s.keys, KeyHistory, sizeof(u64) * size_t(HistoryCount + 1));
  Help(target);
  Current = s.current;
  memcpy(static_cast<void*>(Current), &s.state, sizeof(PlyState));
  Board = s.board;
  HistoryCount = s.historyCount;
  memcpy(KeyHistory, s.keys, sizeof(u64) * size_t(HistoryCount + 1));
}

// Owners wait in steps of a short pause; the master polls its input every
// PollSteps of them.  An owner with nothing to help with below its split
// point takes a helper's move over after TakeOverPatience steps (a few
// microseconds): waiting longer for the helpers cost more than the searches
// thrown away (time to depth with 8 processes).
constexpr int PollSteps = 64;
constexpr int TakeOverPatience = 100;

// One step of an owner's wait for its helpers (no lock held): its own flags
// (quit, a help of its own no longer wanted), and in the master the input,
// the clock and the children.
void WaitStep(int step) {
  PollSlotFlags();
  if (!ProcessRole.IsChild && step % PollSteps == PollSteps - 1) InputPoll(true);
  for (int i = 0; i < 16; i++) __builtin_ia32_pause();
}

// A bound stored meanwhile (by any process) that decides a zero-window node.
bool HashDecides(int beta, int depth, int* bound) {
  HashEntry entry;
  HashEntry* const h = HashCopy(Current->key, &entry);
  if (!h) return false;
  RefreshDate(h);
  if (entry.high < beta && entry.high_depth >= depth) return *bound = entry.high, true;
  if (entry.low >= beta && entry.low_depth >= depth) return *bound = entry.low, true;
  return false;
}

// A child that has found no work in so many looks searches the master's root
// on its own, into the shared tables, until there is work again: from one
// ply deeper than the master's iteration on, a ply at a time, and below the
// master's largest depth.
constexpr int IdleSearchAfter = 64;
constexpr int IdleSearchDepthLimit = 128;

// A child searching the master's root on its own counts as busy, from before
// it reads the root until its search has ended: a new game clears the tables
// only once no child is busy, and the master publishes no root from the end
// of its search on.
struct RootSearchAlone {
  RootSearchAlone() { SetSearchActive(true); }
  ~RootSearchAlone() {
    IdleSearching = false;
    SetSearchActive(false);
  }
};

bool IdleSearch() {
  const RootSearchAlone busy;
  const int depth = TakeRoot(&HashDate);
  // The draw rules (a repetition of the game, fifty moves) end each search
  // of such a root as a node at once.
  if (!depth || depth + 2 >= IdleSearchDepthLimit || DrawByRule()) return false;
  IdleSearching = true;
  try {
    for (int d = depth + 2; d < IdleSearchDepthLimit; d += 2) PvSearch(-MateValue, MateValue, d, 0);
  } catch (const IdleAbort&) {
  }
  return true;
}

}  // namespace

template <int Us>
SplitResult ServeSplitPoint(SplitPoint& sp, const ServeHooks* hooks) {
  PlyState* const st = Current;
  const bool pvNode = sp.pv_node != 0;
  const int beta = sp.beta, depth = sp.depth;
  // The last alpha this process set: a higher one at the end is a helper's,
  // and its move is the node's best move.
  int ownAlpha = sp.alpha;
  auto cutoff = [&](const SplitMove& e) {
    const SplitResult r{SplitCutoff, e.result, e.move_code, sp.alpha};
    CloseSplitPoint(sp, true);
    OptexUnlock(sp);
    return r;
  };
  // The best result handed to hooks->newBest.
  int reported = sp.alpha;
  // Lock held at the start of every round.
  for (int waited = 0;;) {
    int newBest = -1;
    for (int k = 0; k < sp.count; k++) {
      const SplitMove& e = sp.entries[k];
      if (!(e.move_flags & MoveDone)) continue;
      if (e.result >= beta) return cutoff(e);
      if (hooks && e.result > reported && (newBest < 0 || e.result > sp.entries[newBest].result)) newBest = k;
    }
    if (newBest >= 0) {
      const int move = sp.entries[newBest].move_code;
      reported = sp.entries[newBest].result;
      OptexUnlock(sp);
      hooks->newBest(move, reported);
      OptexLock(sp);
      continue;
    }
    int k = OwnerTakeEntry(sp);
    // After a short wait a helper's move is taken over (also one whose
    // helper has ended).
    if (k < 0 && waited > TakeOverPatience) k = OwnerTakeOver(sp);
    if (k >= 0) {
      const SplitMove& e = sp.entries[k];
      const int a = sp.alpha;
      OptexUnlock(sp);
      if (hooks) hooks->ownMove(e.move_code, k);
      int bound;
      if (!pvNode && HashDecides(beta, depth, &bound)) {
        CloseSplitPoint(sp, false);
        return SplitResult{SplitHashBound, bound, 0, a};
      }
      const int v = SearchSplitMove<Us>(pvNode, e.move_code, a, beta, e.reduced_depth, e.full_depth, e.extension);
      OptexLock(sp);
      RecordOwnResult(sp, k, v);
      if (pvNode && v > sp.alpha) {
        sp.alpha = ownAlpha = v;
        st->best = e.move_code;
      }
      if (v >= beta) return cutoff(e);
      waited = 0;
      continue;
    }
    if (!EntriesOut(sp)) break;
    // Helpers still search: help below this split point, or wait a step.
    OptexUnlock(sp);
    if (SplitPoint* below = TakeWork(&sp)) {
      HelpBelow(*below, HelpDepth - 1);
      waited = 0;
    } else {
      WaitStep(waited++);
    }
    OptexLock(sp);
  }
  if (pvNode && sp.alpha > ownAlpha && sp.best_move) st->best = sp.best_move;
  // Every entry is done: the best of their results.
  int value = -MateValue;
  for (int k = 0; k < sp.count; k++) value = std::max(value, int(sp.entries[k].result));
  const SplitResult r{SplitFailLow, value, 0, sp.alpha};
  CloseSplitPoint(sp, true);
  OptexUnlock(sp);
  return r;
}

template SplitResult ServeSplitPoint<White>(SplitPoint&, const ServeHooks*);
template SplitResult ServeSplitPoint<Black>(SplitPoint&, const ServeHooks*);

void HelperIdleLoop() {
  static int fruitless = 0;
  if (!OwnSlot) ExitProgram(0);
  PollSlotFlags();
  if (!MasterSearching()) {
    SetLookingForWork(false);
    WaitForSearch(4000);
    // The master's end ends its children; this is a second line of defence.
    if (!MasterSearching() && !ProcessAlive(ProcessRole.MasterPid)) ExitProgram(0);
    fruitless = 0;
    return;
  }
  // A child's statistics follow the master's games, as the master's do: a
  // new game starts them from clear ones.
  if (NewGameAnnounced()) ClearMoveStatistics();
  // The root searcher helps only while it has no root to search (before the
  // master's first iteration, or at a root the draw rules end).
  if (RootSearcher()) {
    SetLookingForWork(false);
    if (IdleSearch()) return;
  }
  if (SplitPoint* sp = TakeWork(nullptr)) {
    fruitless = 0;
    SetLookingForWork(false);
    // The next free entry of the same split point needs no new position.
    for (bool enter = true;; enter = false) {
      const u32 sequence = HelpFrames[HelpDepth - 1].sequence;
      if (!Help(*sp, enter) || !TakeAgain(*sp, sequence)) break;
    }
    SetSearchActive(false);
  } else {
    SetLookingForWork(true);
    if (++fruitless >= IdleSearchAfter && IdleSearch()) return;
    PauseIdle(fruitless);
  }
}
