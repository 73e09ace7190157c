// Split points: the owner's preparing, filling and serving, closing and
// abandoning; the helping children's choice of work; the node report.
#include "parallel/split.h"

#include <cstring>

#include "core/makemove.h"
#include "parallel/process.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/timeman.h"

i64 LastSharedNodes = 0;

namespace {

// The master looks for ended children every this many of its own nodes.
constexpr i64 ChildCheckNodes = 65536;
i64 NextChildCheck = 0;

// Split points numbered 1 to 99 of the master are joined.
constexpr int FirstJoinedSplitPoint = 1;
constexpr int LastJoinedSplitPoint = 99;

u8 LoadFlags(const SplitMove& e) { return __atomic_load_n(&e.move_flags, __ATOMIC_ACQUIRE); }
i32 Load(const i32& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

// A short busy wait.
void Spin(int steps) {
  for (int i = 0; i < steps; i++) asm volatile("" ::: "memory");
}

// Test-and-clear of the own slot's stop flag.
bool TakeStopFlag() {
  if (!(Load(OwnSlot->flags) & SlotFlagStop)) return false;
  return (Atomic(OwnSlot->flags).fetch_and(~SlotFlagStop) & SlotFlagStop) != 0;
}

// The split point is open: children may take moves.
bool IsOpen(const SplitPoint& sp) { return Load(sp.active) == 1 && Load(sp.stopped) == 0; }

// The checks before taking entry k (all but the lock's counter).
bool StillTakeable(const SplitPoint& sp, int k) {
  return IsOpen(sp) && k < Load(sp.count) && !(LoadFlags(sp.entries[k]) & MoveTaken) &&
         Load(Slot(0).active) == 1;
}

// One entry's move searched with the split node's window, by its owner or a
// helper: a zero-window search with a re-search at full depth.
template <int Us>
int SearchSplitMove(bool pvNode, int move, int alpha, int beta, int reduced, int full, int extension) {
  constexpr int They = Them<Us>;
  // The child is evaluated by its own search: the node did not evaluate it.
  const int flags = ChildFlagsEvaluate(extension);
  int v;
  MakeSearchMove<Us>(move);
  if (!pvNode) {
    v = -ZeroWindowSearch<They>(1 - beta, reduced, flags);
    if (v >= beta && reduced < full) v = -ZeroWindowSearch<They>(1 - beta, full, flags | FlagNoNull);
  } else {
    v = -ZeroWindowSearch<They>(-alpha, reduced, flags);
    if (v > alpha) v = -PvSearch<They>(-beta, -alpha, full, ExtensionFlags(extension));
  }
  UnmakeMove<Us>(move);
  return v;
}

int SearchSplitMove(bool pvNode, int move, int alpha, int beta, int reduced, int full, int extension) {
  return Current->turn == White ? SearchSplitMove<White>(pvNode, move, alpha, beta, reduced, full, extension)
                                : SearchSplitMove<Black>(pvNode, move, alpha, beta, reduced, full, extension);
}

// A child helps with entry k of sp (lock held on entry, released here).
void Help(SplitPoint& sp, int k) {
  const i32 own = ProcessRole.SlotIndex;
  SplitMove& e = sp.entries[k];
  __atomic_store_n(&e.move_flags, u8(e.move_flags | MoveTaken), __ATOMIC_RELEASE);
  e.taken_by = u8(own);
  const int move = e.move_code, alpha = sp.alpha, beta = sp.beta;
  const bool pvNode = sp.pv_node != 0;
  const int reduced = e.reduced_depth, full = e.full_depth, extension = e.extension;
  CopyFromSplitPoint(sp.snapshot, 0);
  sp.joined_mask |= 1 << own;
  Atomic(OwnSlot->active).exchange(1);
  OptexUnlock(sp);

  int v;
  try {
    v = SearchSplitMove(pvNode, move, alpha, beta, reduced, full, extension);
  } catch (const HelpAbort&) {
    AbandonSplitPoints(0);
    Atomic(OwnSlot->active).exchange(0);
    return;
  }

  OptexLock(sp);
  Atomic(OwnSlot->active).exchange(0);
  // Dropped when the owner took the move over (it searches it itself).
  if (!TakeStopFlag() && !(e.move_flags & MoveDone)) {
    e.result = v;
    __atomic_store_n(&e.move_flags, u8(e.move_flags | MoveDone), __ATOMIC_RELEASE);
    if (v > sp.alpha) {
      sp.alpha = v;
      sp.best_move = move;
    }
  }
  OptexUnlock(sp);
}

// A child at top level: looks for the best entry among the master's split
// points and helps with it.
void LookForWork() {
  const int own = ProcessRole.SlotIndex;
  for (;;) {
    // Seniority: only while every older process is busy.
    for (int s = 0; s < own; s++)
      if (Load(Slot(s).active) == 0 && Load(Slot(s).pid) != 0) {
        Spin(100);
        return;
      }
    // Choice, without locking.
    ProcessSlot& master = Slot(0);
    int best = -1, bestK = 0, bestPriority = 0;
    for (int n = FirstJoinedSplitPoint; n <= LastJoinedSplitPoint; n++) {
      const SplitPoint& sp = master.split_points[n];
      if (!IsOpen(sp)) continue;
      const int k = SplitCandidate(sp);
      if (k < 0) continue;
      const int priority = SplitPriority(Load(sp.depth), Load(sp.singular), Load(sp.joined_mask), Load(sp.cursor), k);
      if (best < 0 || priority > bestPriority) best = n, bestK = k, bestPriority = priority;
    }
    if (best < 0) {
      Spin(1000);
      return;
    }
    // Check again: unlocked (a locked split point is not waited for), then locked.
    SplitPoint& sp = master.split_points[best];
    if (!StillTakeable(sp, bestK) || Load(sp.lock_count) != 0) continue;
    OptexLock(sp);
    if (!StillTakeable(sp, bestK)) {
      OptexUnlock(sp);
      continue;
    }
    if (TakeStopFlag()) {
      OptexUnlock(sp);
      return;
    }
    Help(sp, bestK);
    return;
  }
}

}  // namespace

int SplitPriority(int depth, int singular, int joinedMask, int cursor, int k) {
  return 1024 * (depth + 2 * singular + 128 * (joinedMask == 0) + 1024 + 256 * (depth >= 20)) +
         ((cursor - k) * 16384) / k;
}

int SplitCandidate(const SplitPoint& sp) {
  const int count = Load(sp.count);
  int k = Load(sp.cursor) + 1;
  while (k < count && (LoadFlags(sp.entries[k]) & MoveTaken)) k++;
  return k < count - 1 ? k : -1;
}

bool SplittingEnabled() { return SharedArea && ProcessRole.ProcessCount > 1 && !ProcessRole.IsChild; }

u64 TotalNodes() {
  if (!SharedArea) return Nodes;
  return u64(std::atomic_ref<i64>(SharedArea->total_nodes).load()) + (Nodes - u64(LastSharedNodes));
}

void ResetNodeTotals() {
  Nodes = 0;
  LastSharedNodes = 0;
  NextChildCheck = ChildCheckNodes;
  if (SharedArea && !ProcessRole.IsChild) std::atomic_ref<i64>(SharedArea->total_nodes).store(0);
}

void SetSearchActive(bool active) {
  if (OwnSlot) Atomic(OwnSlot->active).exchange(active ? 1 : 0);
}

void ReportNodesNow() {
  if (!SharedArea) {
    LastSharedNodes = i64(Nodes);
    return;
  }
  const i64 total = std::atomic_ref<i64>(SharedArea->total_nodes).fetch_add(i64(Nodes) - LastSharedNodes) +
                    (i64(Nodes) - LastSharedNodes);
  LastSharedNodes = i64(Nodes);
  if (!ProcessRole.IsChild && ProcessRole.ProcessCount > 1) {
    // go nodes: the poll step assumes the helpers' pace; a master slowed
    // further (a busy processor) still polls at its next node once the total
    // has reached the limit, and the helpers stop at once: none takes a new
    // move (the master's slot reads idle) and those searching drop theirs.
    const SearchLimitsRecord& l = SearchLimits;
    if (l.NodeLimit && !l.Pondering && total >= l.NodeLimit) {
      LastPollNodes = i64(Nodes) - NodesBetweenPolls - 1;
      Atomic(OwnSlot->active).exchange(0);
      for (int s = 1; s < ProcessRole.ProcessCount; s++)
        if (Load(Slot(s).active)) Atomic(Slot(s).flags).fetch_or(SlotFlagStop);
    }
    if (i64(Nodes) >= NextChildCheck) {
      NextChildCheck = i64(Nodes) + ChildCheckNodes;
      NoticeEndedChildren();
    }
  }
  IdleLoop(true);
}

void CopyToSplitPoint(PositionSnapshot& snapshot) {
  memcpy(static_cast<void*>(&snapshot.state), Current, sizeof(PlyState));
  snapshot.board = Board;
  memcpy(snapshot.key_history, KeyHistory, sizeof(u64) * size_t(HistoryCount + 1));
  snapshot.history_count = HistoryCount;
  snapshot.date = HashDate;
  const int ply = Ply();
  for (int i = 0; i < 5 && ply + i < 126; i++)
    for (int j = 0; j < 2; j++) snapshot.killers[i][j] = Current[i + 1].killer[j];
}

void CopyFromSplitPoint(const PositionSnapshot& snapshot, int ply) {
  Current = StateStack + ply;
  memcpy(static_cast<void*>(Current), &snapshot.state, sizeof(PlyState));
  Board = snapshot.board;
  HistoryCount = snapshot.history_count;
  memcpy(KeyHistory, snapshot.key_history, sizeof(u64) * size_t(HistoryCount + 1));
  // The later of the two dates, counted as wrapping 16-bit values.
  const u16 date = u16(snapshot.date);
  if (i16(u16(date - HashDate)) > 0) HashDate = date;
  for (int i = 0; i < 5 && ply + i < 126; i++)
    for (int j = 0; j < 2; j++) StateStack[ply + 1 + i].killer[j] = u16(snapshot.killers[i][j]);
}

SplitPoint* PrepareSplitPoint(bool pvNode, int alpha, int beta, int depth, int singular) {
  const int ply = Ply();
  // Split point 0 holds the root position of the driver.
  if (depth < 12 || ply < 1 || !SplittingEnabled()) return nullptr;
  SplitPoint& sp = OwnSlot->split_points[ply];
  Atomic(sp.active).store(0);
  Atomic(sp.stopped).store(0);
  sp.best_move = 0;
  sp.cursor = 0;
  Atomic(sp.count).store(0);
  sp.singular = 0;
  sp.joined_mask = 0;
  CopyToSplitPoint(sp.snapshot);
  sp.pv_node = pvNode ? 1 : 0;
  sp.alpha = pvNode ? alpha : beta - 1;
  sp.beta = beta;
  sp.depth = depth;
  sp.singular = pvNode ? 0 : singular;
  return &sp;
}

void AppendSplitMove(SplitPoint& sp, int move, int reducedDepth, int fullDepth, int stage, int extension) {
  if (sp.count >= MaxSplitMoves - 1) return;
  SplitMove& e = sp.entries[sp.count];
  e.result = 0;
  e.move_code = u16(move);
  e.reduced_depth = u8(reducedDepth);
  e.full_depth = u8(fullDepth);
  e.stage = u8(stage);
  e.extension = u8(extension);
  e.taken_by = 0;
  e.move_flags = 0;
  sp.count++;
}

void OpenSplitPoint(SplitPoint& sp) {
  OptexLock(sp);
  sp.entries[sp.count].move_code = 0;
  Atomic(sp.active).store(1);
}

template <int Us>
SplitResult ServeSplitPoint(SplitPoint& sp) {
  PlyState* const st = Current;
  const i32 own = ProcessRole.SlotIndex;
  const bool pvNode = sp.pv_node != 0;
  const int beta = sp.beta, depth = sp.depth;
  // The last alpha this process set: a higher one at the end is a helper's,
  // and its move is the node's best move.
  int ownAlpha = sp.alpha;
  // Lock held here and at the start of every step.
  auto cutoff = [&](const SplitMove& e) {
    const SplitResult r{SplitCutoff, e.result, e.move_code, sp.alpha};
    CloseSplitPoint(sp, true);
    OptexUnlock(sp);
    return r;
  };
  for (int pass = 0; pass < 2; pass++)
    for (int k = 0; k < sp.count; k++) {
      SplitMove& e = sp.entries[k];
      if (pass == 0) Atomic(sp.cursor).store(k);
      if (e.move_flags & MoveDone) {
        if (e.result >= beta) return cutoff(e);
        continue;
      }
      if (e.move_flags & MoveTaken) {
        if (pass == 0) continue;
        // Taken over from the child that holds it.
        if (e.taken_by != own) Atomic(Slot(e.taken_by).flags).fetch_or(SlotFlagStop);
      } else {
        __atomic_store_n(&e.move_flags, u8(e.move_flags | MoveTaken), __ATOMIC_RELEASE);
        e.taken_by = u8(own);
      }
      const int a = sp.alpha;
      OptexUnlock(sp);
      if (!pvNode) {
        // A bound stored meanwhile (by any process) may decide the node.
        if (HashEntry* h = HashProbe(st->key)) {
          h->date = HashDate;
          const HashEntry entry = *h;
          int bound = 0;
          bool decided = false;
          if (entry.high < beta && entry.high_depth >= depth) bound = entry.high, decided = true;
          else if (entry.low >= beta && entry.low_depth >= depth) bound = entry.low, decided = true;
          if (decided) {
            CloseSplitPoint(sp, false);
            return SplitResult{SplitHashBound, bound, 0, a};
          }
        }
      }
      const int v = SearchSplitMove<Us>(pvNode, e.move_code, a, beta, e.reduced_depth, e.full_depth, e.extension);
      OptexLock(sp);
      e.result = v;
      __atomic_store_n(&e.move_flags, u8(e.move_flags | MoveDone), __ATOMIC_RELEASE);
      if (pvNode && v > sp.alpha) {
        sp.alpha = ownAlpha = v;
        st->best = e.move_code;
      }
      if (v >= beta) return cutoff(e);
    }
  if (pvNode && sp.alpha > ownAlpha && sp.best_move) st->best = sp.best_move;
  const SplitResult r{SplitFailLow, 0, 0, sp.alpha};
  CloseSplitPoint(sp, true);
  OptexUnlock(sp);
  return r;
}

template SplitResult ServeSplitPoint<White>(SplitPoint&);
template SplitResult ServeSplitPoint<Black>(SplitPoint&);

void CloseSplitPoint(SplitPoint& sp, bool lockHeld) {
  if (!lockHeld) OptexLock(sp);
  if (sp.active == 1 && sp.stopped == 0) {
    const int own = ProcessRole.SlotIndex;
    for (int k = 0; k < sp.count; k++) {
      const SplitMove& e = sp.entries[k];
      if ((e.move_flags & (MoveTaken | MoveDone)) == MoveTaken && e.taken_by != own)
        Atomic(Slot(e.taken_by).flags).fetch_or(SlotFlagStop);
    }
  }
  Atomic(sp.active).store(0);
  Atomic(sp.stopped).store(1);
  if (!lockHeld) OptexUnlock(sp);
}

void AbandonSplitPoints(int first) {
  if (!OwnSlot) return;
  for (int j = first; j < SplitPointsPerSlot; j++) {
    SplitPoint& sp = OwnSlot->split_points[j];
    // Only the owner opens and closes its split points, so one that is not
    // open needs no lock: a helper may still hold that lock for a moment
    // (it found the point open just before), and a helper below normal
    // priority on a busy machine can keep it for long.
    if (Load(sp.active) == 1) CloseSplitPoint(sp, false);
    else Atomic(sp.stopped).store(1);
  }
}

void IdleLoop(bool fromSearch) {
  if (!OwnSlot) {
    if (!fromSearch && ProcessRole.IsChild) ExitProgram(0);
    return;
  }
  if (TakeStopFlag() && fromSearch && ProcessRole.IsChild) throw HelpAbort{};
  if (Load(OwnSlot->flags) & SlotFlagQuit) ExitProgram(0);
  if (!ProcessRole.IsChild || fromSearch) return;
  if (Load(Slot(0).active) == 0) {
    SleepMs(1);
    // The master's end ends its children; this is a second line of defence.
    static int looks = 0;
    if (++looks % 256 == 0 && !ProcessAlive(ProcessRole.MasterPid)) ExitProgram(0);
  }
  LookForWork();
}
