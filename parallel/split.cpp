// Split points: preparing, filling, opening, closing and abandoning; the
// entries' states for owner and helpers; the choice of work and the help
// frames; the node totals; the idle waits.
#include "parallel/split.h"

#include <cstring>

#include "parallel/process.h"
#include "platform/platform.h"

i64 LastSharedNodes = 0;

HelpFrame HelpFrames[MaxHelpFrames];
int HelpDepth = 0;

namespace {

// Each slot's node count when the current search started (master only).
i64 NodeBase[MaxProcesses];

u8 LoadFlags(const SplitMove& e) { return __atomic_load_n(&e.move_flags, __ATOMIC_ACQUIRE); }
void StoreFlags(SplitMove& e, u8 flags) { __atomic_store_n(&e.move_flags, flags, __ATOMIC_RELEASE); }
i32 Load(const i32& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
u32 Load(const u32& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
u64 Load(const u64& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

// Test-and-clear of the own slot's stop flag.
bool TakeStopFlag() {
  if (!(Load(OwnSlot->flags) & SlotFlagStop)) return false;
  return (Atomic(OwnSlot->flags).fetch_and(~SlotFlagStop) & SlotFlagStop) != 0;
}

void Stop(int slot) { Atomic(Slot(slot).flags).fetch_or(SlotFlagStop); }

// The own split points prepared or opened and not closed since: bit j for
// split point j.  Abandoning looks at these alone, not at every split point
// of the slot (a line and a page each) after every help.
u64 InUse[2];

void MarkInUse(int number, bool inUse) {
  const u64 bit = u64(1) << (number & 63);
  if (inUse)
    InUse[number >> 6] |= bit;
  else
    InUse[number >> 6] &= ~bit;
}

// The open mask of a slot: bit j for split point j.
void MarkOpen(int number, bool open) {
  u64& word = OwnSlot->open_mask[number >> 6];
  const u64 bit = u64(1) << (number & 63);
  if (open)
    __atomic_fetch_or(&word, bit, __ATOMIC_RELEASE);
  else
    __atomic_fetch_and(&word, ~bit, __ATOMIC_RELEASE);
}

// The split point is open: others may take moves.
bool IsOpen(const SplitPoint& sp) { return Load(sp.active) == 1 && Load(sp.stopped) == 0; }

// The checks before taking entry k (all but the lock's counter).
bool StillTakeable(const SplitPoint& sp, int k) {
  return IsOpen(sp) && k >= 0 && k < Load(sp.count) && !(LoadFlags(sp.entries[k]) & MoveTaken) &&
         MasterSearching();
}

// The help of frame f is still wanted: its split point serves the same node,
// is open, and the entry is still this process's and not done.
bool Wanted(const HelpFrame& f) {
  const SplitPoint& sp = *f.sp;
  const SplitMove& e = sp.entries[f.k];
  return Load(sp.sequence) == f.sequence && Load(sp.stopped) == 0 &&
         !(LoadFlags(e) & (MoveDone | MoveTakenOver)) &&
         __atomic_load_n(&e.taken_by, __ATOMIC_ACQUIRE) == u8(ProcessRole.SlotIndex);
}

// The stop flag of the own slot: the level of the outermost help that is no
// longer wanted, or -1 (the flag is cleared either way).
int UnwantedHelp() {
  if (!TakeStopFlag()) return -1;
  for (int i = 0; i < HelpDepth; i++)
    if (!Wanted(HelpFrames[i])) return i;
  return -1;
}

// Processes search together: the shared area is there and more than one
// process is asked for.  Then a deep node may hand its moves to others.
bool SplittingEnabled() { return SharedArea && ProcessRole.ProcessCount > 1; }

SplitPoint& SplitAt(int id) { return Slot(id >> 7).split_points[id & 127]; }

// sp lies below target: the chain of helps that led to sp reaches target
// (read without locks; a chain that changes meanwhile only misleads a choice).
bool Below(const SplitPoint& sp, const SplitPoint& target) {
  const int targetId = SplitOwner(target) * 128 + SplitNumber(target);
  const u32 targetSequence = Load(target.sequence);
  int id = Load(sp.parent);
  u32 sequence = Load(sp.parent_sequence);
  for (int steps = 0; steps < 32 && id >= 0 && id < MaxProcesses * 128; steps++) {
    if (id == targetId) return sequence == targetSequence;
    const SplitPoint& up = SplitAt(id);
    if (Load(up.sequence) != sequence) return false;
    id = Load(up.parent);
    sequence = Load(up.parent_sequence);
  }
  return false;
}

}  // namespace

int SplitOwner(const SplitPoint& sp) {
  return int((reinterpret_cast<const char*>(&sp) - reinterpret_cast<const char*>(SharedArea->slots)) /
             ptrdiff_t(sizeof(ProcessSlot)));
}

int SplitNumber(const SplitPoint& sp) { return int(&sp - Slot(SplitOwner(sp)).split_points); }

int SplitPriority(int depth, int singular, int joinedMask, int cursor, int k) {
  return 1024 * (depth + 2 * singular + 128 * (joinedMask == 0) + 1024 + 256 * (depth >= 20)) +
         ((cursor - k) * 16384) / (k > 0 ? k : 1);
}

int SplitCandidate(const SplitPoint& sp) {
  const int count = Load(sp.count), cursor = Load(sp.cursor);
  for (int k = cursor + 1; k < count; k++)
    if (!(LoadFlags(sp.entries[k]) & MoveTaken)) return k;
  for (int k = 0; k <= cursor && k < count; k++)
    if (!(LoadFlags(sp.entries[k]) & MoveTaken)) return k;
  return -1;
}

bool MasterSearching() { return Load(Slot(0).active) == 1; }

// ---- Node totals

u64 TotalNodes() {
  if (!SharedArea || ProcessRole.IsChild) return Nodes;
  i64 total = i64(Nodes);
  for (int s = 1; s < MaxProcesses; s++) {
    const i64 n = std::atomic_ref<i64>(Slot(s).nodes).load(std::memory_order_relaxed) - NodeBase[s];
    if (n > 0) total += n;
  }
  return u64(total);
}

void ResetNodeTotals() {
  Nodes = 0;
  LastSharedNodes = 0;
  if (!SharedArea || ProcessRole.IsChild) return;
  std::atomic_ref<i64>(OwnSlot->nodes).store(0, std::memory_order_relaxed);
  for (int s = 1; s < MaxProcesses; s++) NodeBase[s] = std::atomic_ref<i64>(Slot(s).nodes).load();
}

void SetHelperNodeLimit(i64 limit) {
  if (!SharedArea || ProcessRole.IsChild) return;
  i64 stop = 0;
  if (limit > 0) {
    stop = limit;
    for (int s = 1; s < MaxProcesses; s++) stop += NodeBase[s];
  }
  std::atomic_ref<i64>(SharedArea->node_stop).store(stop, std::memory_order_relaxed);
}

namespace {

// Every 256 nodes of a helper under go nodes: once the sum of all counts has
// reached the limit, it waits (its flags looked at, so a stop still ends its
// help) until the master's search has ended or the limit is lifted.
constexpr i64 NodesBetweenHelperLimitLooks = 256;

bool HelperNodeLimitReached(i64 stop) {
  i64 sum = 0;
  for (int s = 0; s < MaxProcesses; s++) sum += std::atomic_ref<i64>(Slot(s).nodes).load(std::memory_order_relaxed);
  return sum >= stop;
}

void HelperNodeLimitLook() {
  static i64 nextLook = 0;
  const i64 stop = std::atomic_ref<i64>(SharedArea->node_stop).load(std::memory_order_relaxed);
  if (!stop) return;
  // A child's count only grows (it starts from 0 with the process).
  const i64 nodes = i64(Nodes);
  if (nodes < nextLook) return;
  nextLook = nodes + NodesBetweenHelperLimitLooks;
  if (!HelperNodeLimitReached(stop)) return;
  while (MasterSearching() && std::atomic_ref<i64>(SharedArea->node_stop).load(std::memory_order_relaxed) == stop) {
    PollSlotFlags();
    SleepMs(1);
  }
}

// The split point of another process whose move this process would take
// now, chosen without locking (the move's entry in *entry), or nullptr.  A
// waiting owner (below) helps only at split points deeper than its own.
SplitPoint* ChooseWork(const SplitPoint* below, int* entry) {
  const int own = ProcessRole.SlotIndex;
  const int firstNumber = below ? SplitNumber(*below) + 1 : 0;
  SplitPoint* best = nullptr;
  int bestPriority = 0;
  for (int s = 0; s < ProcessRole.ProcessCount; s++) {
    if (s == own) continue;
    ProcessSlot& slot = Slot(s);
    if (Load(slot.active) == 0 || Load(slot.pid) == 0) continue;
    for (int w = 0; w < 2; w++)
      for (u64 mask = Load(slot.open_mask[w]); mask; mask &= mask - 1) {
        const int n = w * 64 + __builtin_ctzll(mask);
        if (n < firstNumber || n > LastSplitPly) continue;
        SplitPoint& sp = slot.split_points[n];
        if (!IsOpen(sp)) continue;
        const int k = SplitCandidate(sp);
        if (k < 0) continue;
        const int priority =
            SplitPriority(Load(sp.depth), Load(sp.singular), Load(sp.joined_mask), Load(sp.cursor), k);
        if (best && priority <= bestPriority) continue;
        if (below && !Below(sp, *below)) continue;
        best = &sp, *entry = k, bestPriority = priority;
      }
  }
  return best;
}

// The root of a search of one's own: the publication it was read from, and
// the copy it was read into (the master may write the root meanwhile: only a
// copy whose sequence held is used).
u32 IdleRootSequence = 0;
PositionSnapshot RootRead;

// Work reappears within a millisecond or so of losing it; a look every 512
// nodes (a fifth of a millisecond) loses little of either.
constexpr i64 NodesBetweenIdleLooks = 512;

void IdleLook() {
  static i64 nextLook = 0;
  const i64 nodes = i64(Nodes);
  if (nodes < nextLook) return;
  nextLook = nodes + NodesBetweenIdleLooks;
  if (!MasterSearching() || Load(SharedArea->root_sequence) != IdleRootSequence) throw IdleAbort{};
  int entry;
  if (!RootSearcher() && ChooseWork(nullptr, &entry)) throw IdleAbort{};
}

}  // namespace

bool IdleSearching = false;

// A sequence lock: odd while the master writes the position.
void PublishRoot(int hashDate) {
  if (!SharedArea || ProcessRole.IsChild) return;
  Atomic(SharedArea->root_depth).store(0);
  std::atomic_ref<u32>(SharedArea->root_sequence).fetch_add(1);
  std::atomic_thread_fence(std::memory_order_release);
  CopyToSplitPoint(SharedArea->root);
  SharedArea->root.date = hashDate;
  std::atomic_ref<u32>(SharedArea->root_sequence).fetch_add(1);
}

void PublishRootDepth(int depth) {
  if (!SharedArea || ProcessRole.IsChild) return;
  Atomic(SharedArea->root_depth).store(depth);
}

int TakeRoot(u16* date) {
  const u32 sequence = Load(SharedArea->root_sequence);
  if (sequence & 1) return 0;
  const int depth = Load(SharedArea->root_depth);
  if (depth <= 0) return 0;
  memcpy(static_cast<void*>(&RootRead), &SharedArea->root, sizeof(PositionSnapshot));
  std::atomic_thread_fence(std::memory_order_acquire);
  if (std::atomic_ref<u32>(SharedArea->root_sequence).load(std::memory_order_relaxed) != sequence) return 0;
  CopyFromSplitPoint(RootRead, 0);
  IdleRootSequence = sequence;
  // The later of the two dates, counted as wrapping 16-bit values.
  const u16 published = u16(RootRead.date);
  if (i16(u16(published - *date)) > 0) *date = published;
  return depth;
}

bool RootSearcher() {
  const int n = ProcessRole.ProcessCount;
  return ProcessRole.IsChild && n >= 8 && ProcessRole.SlotIndex == n - 1;
}

void SetSearchActive(bool active) {
  if (!OwnSlot) return;
  Atomic(OwnSlot->active).exchange(active ? 1 : 0);
  if (active && !ProcessRole.IsChild)
    for (int s = 1; s < ProcessRole.ProcessCount; s++) WakeSlot(s);
}

void ReportNodesNow() {
  LastSharedNodes = i64(Nodes);
  if (!OwnSlot) return;
  std::atomic_ref<i64>(OwnSlot->nodes).store(i64(Nodes), std::memory_order_relaxed);
  PollSlotFlags();
  if (ProcessRole.IsChild) HelperNodeLimitLook();
  if (IdleSearching) IdleLook();
}

void PollSlotFlags() {
  const i32 flags = Load(OwnSlot->flags);
  if (!flags) return;
  if (flags & SlotFlagQuit) ExitProgram(0);
  const int level = UnwantedHelp();
  if (level >= 0) throw HelpAbort{level};
}

// ---- The position

void CopyToSplitPoint(PositionSnapshot& snapshot) {
  memcpy(static_cast<void*>(&snapshot.state), Current, sizeof(PlyState));
  snapshot.board = Board;
  memcpy(snapshot.key_history, KeyHistory, sizeof(u64) * size_t(HistoryCount + 1));
  snapshot.history_count = HistoryCount;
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
  for (int i = 0; i < 5 && ply + i < 126; i++)
    for (int j = 0; j < 2; j++) StateStack[ply + 1 + i].killer[j] = u16(snapshot.killers[i][j]);
}

void EnterSplitNode(const SplitPoint& sp) {
  const int ply = SplitNumber(sp);
  CopyFromSplitPoint(sp.snapshot, ply);
  if (ply == 0) return;
  // The back move and the gain of the node's move look one ply up.
  PlyState& up = StateStack[ply - 1];
  up.move = sp.parent_move;
  up.score = sp.parent_score;
}

// ---- The owner's side

SplitPoint* PrepareSplitPoint(bool pvNode, int alpha, int beta, int depth, int singular) {
  const int ply = Ply();
  // Split point 0 is the master's root (and holds the root position of the
  // driver); another process has no root.
  if (depth < MinLookerSplitDepth || ply > LastSplitPly || !SplittingEnabled() || IdleSearching) return nullptr;
  if (depth < MinSplitDepth && Load(SharedArea->looking_count) <= 0) return nullptr;
  if (ply == 0 && (ProcessRole.IsChild || HelpDepth > 0)) return nullptr;
  SplitPoint& sp = OwnSlot->split_points[ply];
  Atomic(sp.active).store(0);
  Atomic(sp.stopped).store(0);
  std::atomic_ref<u32>(sp.sequence).fetch_add(1);
  sp.best_move = 0;
  sp.cursor = 0;
  Atomic(sp.count).store(0);
  sp.joined_mask = 0;
  CopyToSplitPoint(sp.snapshot);
  sp.parent_move = ply > 0 ? Current[-1].move : 0;
  sp.parent_score = ply > 0 ? Current[-1].score : 0;
  if (HelpDepth > 0) {
    const HelpFrame& f = HelpFrames[HelpDepth - 1];
    Atomic(sp.parent).store(SplitOwner(*f.sp) * 128 + SplitNumber(*f.sp));
    std::atomic_ref<u32>(sp.parent_sequence).store(f.sequence);
  } else {
    Atomic(sp.parent).store(-1);
  }
  sp.pv_node = pvNode ? 1 : 0;
  sp.alpha = pvNode ? alpha : beta - 1;
  sp.beta = beta;
  sp.depth = depth;
  sp.singular = pvNode ? 0 : singular;
  MarkInUse(ply, true);
  return &sp;
}

void AppendSplitMove(SplitPoint& sp, int move, int reducedDepth, int fullDepth, int extension) {
  if (sp.count >= MaxSplitMoves - 1) return;
  SplitMove& e = sp.entries[sp.count];
  e.result = 0;
  e.move_code = u16(move);
  e.reduced_depth = u8(reducedDepth);
  e.full_depth = u8(fullDepth);
  e.extension = u8(extension);
  e.taken_by = 0;
  e.move_flags = 0;
  Atomic(sp.count).store(sp.count + 1);
}

void OpenSplitPoint(SplitPoint& sp) {
  OptexLock(sp);
  sp.entries[sp.count].move_code = 0;
  Atomic(sp.active).store(1);
  MarkOpen(SplitNumber(sp), true);
  MarkInUse(SplitNumber(sp), true);
  // A process that sleeps for want of work is woken for this one.
  if (sp.count > 1)
    for (int s = 0; s < ProcessRole.ProcessCount; s++)
      if (s != ProcessRole.SlotIndex && Load(Slot(s).sleeping)) {
        WakeSlot(s);
        break;
      }
}

int OwnerTakeEntry(SplitPoint& sp) {
  for (int k = 0; k < sp.count; k++) {
    SplitMove& e = sp.entries[k];
    if (e.move_flags & MoveTaken) continue;
    e.taken_by = u8(ProcessRole.SlotIndex);
    StoreFlags(e, u8(e.move_flags | MoveTaken));
    Atomic(sp.cursor).store(k);
    return k;
  }
  return -1;
}

int OwnerTakeOver(SplitPoint& sp) {
  const int own = ProcessRole.SlotIndex;
  for (int k = 0; k < sp.count; k++) {
    SplitMove& e = sp.entries[k];
    if ((e.move_flags & (MoveTaken | MoveDone)) != MoveTaken || e.taken_by == own) continue;
    const int holder = e.taken_by;
    e.taken_by = u8(own);
    StoreFlags(e, u8(e.move_flags | MoveTakenOver));
    Stop(holder);
    return k;
  }
  return -1;
}

bool EntriesOut(const SplitPoint& sp) {
  const int own = ProcessRole.SlotIndex;
  for (int k = 0; k < sp.count; k++) {
    const SplitMove& e = sp.entries[k];
    if ((e.move_flags & (MoveTaken | MoveDone)) == MoveTaken && e.taken_by != own) return true;
  }
  return false;
}

void RecordOwnResult(SplitPoint& sp, int k, int v) {
  SplitMove& e = sp.entries[k];
  e.result = v;
  StoreFlags(e, u8(e.move_flags | MoveDone));
}

void CloseSplitPoint(SplitPoint& sp, bool lockHeld) {
  if (!lockHeld) OptexLock(sp);
  if (sp.active == 1 && sp.stopped == 0) {
    const int own = SplitOwner(sp);
    for (int k = 0; k < sp.count; k++) {
      const SplitMove& e = sp.entries[k];
      if ((e.move_flags & (MoveTaken | MoveDone)) == MoveTaken && e.taken_by != own) Stop(e.taken_by);
    }
  }
  Atomic(sp.active).store(0);
  Atomic(sp.stopped).store(1);
  if (OwnSlot == &Slot(SplitOwner(sp))) {
    MarkOpen(SplitNumber(sp), false);
    MarkInUse(SplitNumber(sp), false);
  }
  if (!lockHeld) OptexUnlock(sp);
}

void AbandonSplitPoints(int first) {
  if (!OwnSlot) return;
  if (first < 0) first = 0;
  for (int w = first >> 6; w < 2; w++) {
    u64 mask = InUse[w];
    if (w == first >> 6) mask &= ~u64(0) << (first & 63);
    for (; mask; mask &= mask - 1) {
      const int j = w * 64 + __builtin_ctzll(mask);
      SplitPoint& sp = OwnSlot->split_points[j];
      // Only the owner opens and closes its split points, so one that is not
      // open needs no lock: a helper may still hold that lock for a moment
      // (it found the point open just before).
      if (Load(sp.active) == 1) CloseSplitPoint(sp, false);
      else Atomic(sp.stopped).store(1);
      MarkInUse(j, false);
    }
  }
}

// ---- The helping side

namespace {

// Entry k of sp for this process, unless it is no longer to be had: checked
// without the lock (a locked split point is not waited for), then under it,
// with same() as well.  Its frame is pushed and the lock stays held.
template <typename Same>
bool TakeEntry(SplitPoint& sp, int k, Same&& same) {
  const int own = ProcessRole.SlotIndex;
  if (!StillTakeable(sp, k) || Load(sp.lock_holder) != 0) return false;
  OptexLock(sp);
  if (!StillTakeable(sp, k) || !same()) {
    OptexUnlock(sp);
    return false;
  }
  SplitMove& e = sp.entries[k];
  e.taken_by = u8(own);
  StoreFlags(e, u8(e.move_flags | MoveTaken));
  sp.joined_mask |= 1 << own;
  // A child is active from its take on, under the lock: the master's
  // restart waits for it before it ends the child.  One that stays at its
  // split point is active already, and its slot's line is left alone.
  if (ProcessRole.IsChild && HelpDepth == 0 && Load(OwnSlot->active) != 1) Atomic(OwnSlot->active).exchange(1);
  HelpFrames[HelpDepth++] = HelpFrame{&sp, k, sp.sequence};
  return true;
}

}  // namespace

SplitPoint* TakeWork(const SplitPoint* below) {
  if (HelpDepth >= MaxHelpFrames) return nullptr;
  for (int tries = 0; tries < 4; tries++) {
    int k = 0;
    SplitPoint* best = ChooseWork(below, &k);
    if (!best) return nullptr;
    if (TakeEntry(*best, k, [&] { return !below || Below(*best, *below); })) return best;
  }
  return nullptr;
}

bool TakeAgain(SplitPoint& sp, u32 sequence) {
  if (HelpDepth >= MaxHelpFrames) return false;
  const int k = SplitCandidate(sp);
  return k >= 0 && Load(sp.sequence) == sequence && TakeEntry(sp, k, [&] { return sp.sequence == sequence; });
}

void EndHelp(bool searched, int v) {
  const HelpFrame f = HelpFrames[HelpDepth - 1];
  // What this help opened and left open (abandoned in the middle).
  AbandonSplitPoints(SplitNumber(*f.sp) + 1);
  SplitPoint& sp = *f.sp;
  OptexLock(sp);
  if (Wanted(f)) {
    SplitMove& e = sp.entries[f.k];
    if (searched) {
      e.result = v;
      StoreFlags(e, u8(e.move_flags | MoveDone));
      if (v > sp.alpha) {
        sp.alpha = v;
        sp.best_move = e.move_code;
      }
    } else {
      // Given back: the owner or another helper searches it.
      StoreFlags(e, u8(e.move_flags & ~MoveTaken));
    }
  }
  OptexUnlock(sp);
  HelpDepth--;
}

// ---- Idle processes

// A helper without work first looks again after a short spin, then after
// giving its processor to whoever wants it, and at last sleeps until an owner
// opens a split point.  Spinning alone cost the searching processes (the
// lookers' reads of the slots) more than the wake-ups cost the helpers.
constexpr int IdleSpinLooks = 64;
constexpr int IdleYieldLooks = 1024;

// Counted before the word is set and after it is cleared: a kill in between
// leaves one count too many, never one too few.
void SetLookingForWork(bool looking) {
  if (!OwnSlot) return;
  if (!looking) {
    DropLookingForWork(*OwnSlot);
  } else if (Load(OwnSlot->looking) == 0) {
    Atomic(SharedArea->looking_count).fetch_add(1);
    Atomic(OwnSlot->looking).store(1);
  }
}

void DropLookingForWork(ProcessSlot& slot) {
  if (Load(slot.looking) == 1 && Atomic(slot.looking).exchange(0) == 1)
    Atomic(SharedArea->looking_count).fetch_sub(1);
}

void WaitForSearch(int ms) {
  Atomic(OwnSlot->sleeping).store(1);
  if (!MasterSearching()) WaitOnWake(ms);
  Atomic(OwnSlot->sleeping).store(0);
}

void PauseIdle(int fruitless) {
  if (fruitless < IdleSpinLooks) {
    for (int i = 0; i < 64; i++) __builtin_ia32_pause();
  } else if (fruitless < IdleYieldLooks) {
    YieldToOthers();
  } else {
    // Long without work: asleep until a split point opens (or 1 ms).
    Atomic(OwnSlot->sleeping).store(1);
    WaitOnWake(1);
    Atomic(OwnSlot->sleeping).store(0);
  }
}
