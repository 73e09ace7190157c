// The shared area, the split-point locks and the child processes.
#include "parallel/shared.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ordering.h"
#include "parallel/process.h"
#include "parallel/split.h"
#include "platform/platform.h"

SharedAreaRecord* SharedArea = nullptr;
ProcessSlot* OwnSlot = nullptr;

namespace {

// Each slot's wake object as seen by this process.
void* WakeObjects[MaxProcesses];

// A waiter looks at the lock's holder after this long without the lock.
constexpr int LockPatienceMs = 20;

void* WaitObject(SplitPoint& sp) {
  return reinterpret_cast<void*>(uintptr_t(sp.semaphores[ProcessRole.SlotIndex]));
}

void OptexName(char* name, size_t size, int slot, int n) {
  snprintf(name, size, "VESK_OPTEX_%d_%d_%d", ProcessRole.MasterPid, slot, n);
}

// Every split point's wait object, created by the master, opened by a child;
// the handle goes into the split point at this process's slot index.
bool OpenWaitObjects() {
  const bool master = !ProcessRole.IsChild;
  for (int i = 0; i < MaxProcesses; i++)
    for (int j = 0; j < SplitPointsPerSlot; j++) {
      SplitPoint& sp = SharedArea->slots[i].split_points[j];
      char name[64];
      OptexName(name, sizeof name, i, j);
      void* h = master ? SharedSemaphoreCreate(name, &sp.wait_word) : SharedSemaphoreOpen(name, &sp.wait_word);
      if (!h) return false;
      sp.semaphores[ProcessRole.SlotIndex] = u64(uintptr_t(h));
    }
  for (int i = 0; i < MaxProcesses; i++) {
    ProcessSlot& slot = SharedArea->slots[i];
    char name[64];
    snprintf(name, sizeof name, "VESK_WAKE_%d_%d", ProcessRole.MasterPid, i);
    WakeObjects[i] = master ? SharedSemaphoreCreate(name, &slot.wake_word) : SharedSemaphoreOpen(name, &slot.wake_word);
    if (!WakeObjects[i]) return false;
  }
  return true;
}

void CloseArea() {
  // The process keeps what the shared history holds.
  if (History == SharedArea->history) {
    memcpy(OwnHistory, History, sizeof OwnHistory);
    History = OwnHistory;
  }
  UnmapSharedMapping(SharedArea, sizeof(SharedAreaRecord));
  if (!ProcessRole.IsChild) {
    char name[48];
    EngineObjectName(name, sizeof name, "SHARED", ProcessRole.MasterPid);
    RemoveSharedMapping(name);
  }
  SharedArea = nullptr;
  OwnSlot = nullptr;
}

// The process in slot s is still there.
bool SlotAlive(int s) {
  const i32 pid = Atomic(Slot(s).pid).load();
  return pid > 0 && ProcessAlive(pid);
}

// The split points of a slot whose process has ended: those open are closed
// (their helpers get the stop flag), and none counts as open any more.
void CloseSplitPointsOf(int s) {
  ProcessSlot& slot = Slot(s);
  for (SplitPoint& sp : slot.split_points)
    if (Atomic(sp.active).load() == 1) CloseSplitPoint(sp, false);
  __atomic_store_n(&slot.open_mask[0], u64(0), __ATOMIC_RELEASE);
  __atomic_store_n(&slot.open_mask[1], u64(0), __ATOMIC_RELEASE);
}

// A slot about to get a new process: idle, no flags, nothing open or locked.
void ClearSlot(int s) {
  ProcessSlot& slot = Slot(s);
  DropLookingForWork(slot);
  Atomic(slot.active).store(0);
  Atomic(slot.flags).store(0);
  Atomic(slot.sleeping).store(0);
  __atomic_store_n(&slot.open_mask[0], u64(0), __ATOMIC_RELEASE);
  __atomic_store_n(&slot.open_mask[1], u64(0), __ATOMIC_RELEASE);
  std::atomic_ref<i64>(slot.nodes).store(0);
  for (SplitPoint& sp : slot.split_points) {
    Atomic(sp.active).store(0);
    Atomic(sp.stopped).store(1);
  }
}

// Ends the engine's children at exit (quit, end of input): they would end
// with the master anyway, but not before the master has gone.
void EndChildrenAtExit() {
  if (!ProcessRole.IsChild) EndChildren();
}

}  // namespace

bool OpenSharedArea() {
  ProcessRoleRecord& e = ProcessRole;
  void* p = CreateOrOpenMapping("SHARED", e.MasterPid, sizeof(SharedAreaRecord), !e.IsChild, nullptr);
  if (!p) return false;
  SharedArea = static_cast<SharedAreaRecord*>(p);
  if (!e.IsChild) {
    memset(static_cast<void*>(SharedArea), 0, sizeof(SharedAreaRecord));
    memcpy(SharedArea->history, History, sizeof(SharedArea->history));
    SharedArea->process_count = e.ProcessCount;
  }
  // Every process orders by, and writes its cutoffs to, the one history.
  History = SharedArea->history;
  if (!OpenWaitObjects()) {
    CloseArea();
    return false;
  }
  OwnSlot = &Slot(e.SlotIndex);
  Atomic(OwnSlot->pid).store(i32(e.OwnPid));
  static bool exitHandler = false;
  if (!e.IsChild && !exitHandler) atexit(EndChildrenAtExit);
  exitHandler = true;
  return true;
}

void CloseSharedArea() {
  if (SharedArea) CloseArea();
}

void WriteSharedHeader(i64 hashEntries) {
  if (!SharedArea) return;
  SharedArea->hash_entries = u32(hashEntries);
  SharedArea->process_count = ProcessRole.ProcessCount;
}

i64 ReadSharedHeader() {
  ProcessRole.ProcessCount = SharedArea->process_count;
  const u32 entries = SharedArea->hash_entries;
  return entries ? i64(entries) : i64(1) << 32;
}

void AnnounceNewGame() {
  if (SharedArea && !ProcessRole.IsChild) std::atomic_ref<u32>(SharedArea->game_count).fetch_add(1);
}

bool NewGameAnnounced() {
  static u64 seen = ~u64(0);
  const u32 count = std::atomic_ref<u32>(SharedArea->game_count).load();
  if (seen == count) return false;
  seen = count;
  return true;
}

void WakeSlot(int s) {
  if (SharedArea && WakeObjects[s]) SharedSemaphoreRelease(WakeObjects[s]);
}

void WaitOnWake(int ms) {
  if (SharedArea) SharedSemaphoreWaitFor(WakeObjects[ProcessRole.SlotIndex], ms);
}

// The lock word holds the holder's process id, set by one compare-exchange,
// so a process killed at any instant leaves either no holder or a dead one.
// lock_count counts the waiters: an unlock that sees one releases the wait
// object.  A waiter counts itself before it tries the word, and an unlock
// clears the word before it reads the count, so a release is never missed;
// one left over from a waiter that died only wakes a waiter early.
void OptexLock(SplitPoint& sp) {
  const i32 own = i32(ProcessRole.OwnPid);
  std::atomic_ref<i32> word(sp.lock_holder);
  i32 expected = 0;
  if (word.compare_exchange_strong(expected, own)) return;
  Atomic(sp.lock_count).fetch_add(1);
  void* h = WaitObject(sp);
  for (;;) {
    expected = 0;
    if (word.compare_exchange_strong(expected, own)) break;
    if (SharedSemaphoreWaitFor(h, LockPatienceMs)) continue;
    // A holder that died never unlocks: one waiter takes its place.
    const i32 holder = word.load();
    if (holder > 0 && holder != own && !ProcessAlive(holder)) {
      expected = holder;
      if (word.compare_exchange_strong(expected, own)) break;
    }
  }
  Atomic(sp.lock_count).fetch_sub(1);
}

void OptexUnlock(SplitPoint& sp) {
  std::atomic_ref<i32>(sp.lock_holder).exchange(0);
  if (Atomic(sp.lock_count).load() > 0) SharedSemaphoreRelease(WaitObject(sp));
}

int StartChild(int slot) {
  char pid[16], number[16];
  snprintf(pid, sizeof pid, "%u", ProcessRole.OwnPid);
  snprintf(number, sizeof number, "%d", slot);
  const char* const args[] = {"child", pid, number, nullptr};
  int error = 0;
  const int child = StartChildProcess(OwnExecutablePath(), args, &error);
  if (!child) printf("Error %d\n", error);
  return child;
}

void StartMissingChildren() {
  ProcessRoleRecord& e = ProcessRole;
  if (!SharedArea || e.IsChild) return;
  NoticeEndedChildren();
  for (int s = 1; s < e.ProcessCount; s++) {
    if (e.ChildHandles[s]) continue;
    ClearSlot(s);
    SharedSemaphoreReset(WakeObjects[s]);
    const int pid = StartChild(s);
    e.ChildHandles[s] = pid;
    Atomic(Slot(s).pid).store(pid);
  }
}

int NoticeEndedChildren() {
  ProcessRoleRecord& e = ProcessRole;
  if (!SharedArea || e.IsChild) return 0;
  int ended = 0;
  for (int s = 1; s < MaxProcesses; s++) {
    const int pid = e.ChildHandles[s];
    if (!pid || !ChildProcessEnded(pid)) continue;
    // The moves it held are taken over by their owners, and the split
    // points it had open are closed.
    e.ChildHandles[s] = 0;
    Atomic(Slot(s).pid).store(0);
    Atomic(Slot(s).active).exchange(0);
    DropLookingForWork(Slot(s));
    CloseSplitPointsOf(s);
    ended++;
  }
  return ended;
}

void EndChildren() {
  ProcessRoleRecord& e = ProcessRole;
  if (!SharedArea || e.IsChild) return;
  for (int s = 1; s < MaxProcesses; s++)
    if (e.ChildHandles[s]) {
      Atomic(Slot(s).flags).fetch_or(SlotFlagQuit);
      TerminateChildProcess(e.ChildHandles[s]);
    }
  for (int s = 1; s < MaxProcesses; s++)
    if (e.ChildHandles[s]) {
      WaitChildProcess(e.ChildHandles[s]);
      e.ChildHandles[s] = 0;
      Atomic(Slot(s).pid).store(0);
    }
}

// One that has died is not waited for, nor one that stays busy for ms.
void WaitForIdleChildren(u32 ms) {
  ProcessRoleRecord& e = ProcessRole;
  if (!SharedArea || e.IsChild) return;
  const u32 start = TickCount();
  for (int s = 1; s < MaxProcesses && u32(TickCount() - start) < ms; s++)
    while (e.ChildHandles[s] && Atomic(Slot(s).active).load() != 0 && SlotAlive(s) &&
           u32(TickCount() - start) < ms)
      SleepMs(1);
}

void ResetSharedArea() {
  ProcessRoleRecord& e = ProcessRole;
  if (!SharedArea) return;
  AbandonSplitPoints(0);
  Atomic(OwnSlot->active).exchange(0);
  // A child is ended only outside every lock: once its slot is idle.
  WaitForIdleChildren(1000);
  EndChildren();
  for (int s = 0; s < MaxProcesses; s++) {
    ProcessSlot& slot = Slot(s);
    ClearSlot(s);
    SharedSemaphoreReset(WakeObjects[s]);
    for (SplitPoint& sp : slot.split_points) {
      Atomic(sp.active).store(0);
      Atomic(sp.lock_count).store(0);
      Atomic(sp.lock_holder).store(0);
      // A process ended between a release and its waiter's wake-up could
      // have left the object signalled.
      SharedSemaphoreReset(reinterpret_cast<void*>(uintptr_t(sp.semaphores[e.SlotIndex])));
    }
  }
  // Counts left by processes killed between their two steps go too.
  Atomic(SharedArea->looking_count).store(0);
  Atomic(OwnSlot->pid).store(i32(e.OwnPid));
}
