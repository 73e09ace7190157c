// POSIX (Linux) backend of the platform layer.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/input_buffer.h"

// ---------------------------------------------------------------------------
// Time

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SleepMs(int ms) {
  if (ms < 0) ms = 0;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------------------
// Processor facts and placement

// Processor numbers this process was allowed to run on when first asked.
static std::vector<int>& AllowedCpus() {
  static std::vector<int> cpus;
  static bool known = false;
  if (known) return cpus;
  known = true;
  for (int n = 1024; n <= 65536 && cpus.empty(); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (!set) break;
    size_t bytes = CPU_ALLOC_SIZE(n);
    CPU_ZERO_S(bytes, set);
    int rc = sched_getaffinity(0, bytes, set);
    if (rc == 0)
      for (int c = 0; c < n; c++)
        if (CPU_ISSET_S(c, bytes, set)) cpus.push_back(c);
    CPU_FREE(set);
    if (rc != 0 && errno != EINVAL) break;
  }
  if (cpus.empty()) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long c = 0; c < (online > 0 ? online : 1); c++) cpus.push_back(int(c));
  }
  return cpus;
}

int LogicalProcessorCount() { return int(AllowedCpus().size()); }

// Counts the processors in a kernel list such as "0,8" or "0-1".
static int CountCpuList(const char* text) {
  int count = 0;
  const char* p = text;
  while (*p) {
    char* end;
    long a = strtol(p, &end, 10);
    if (end == p) break;
    long b = a;
    p = end;
    if (*p == '-') {
      b = strtol(p + 1, &end, 10);
      if (end == p + 1) break;
      p = end;
    }
    if (b >= a) count += int(b - a + 1);
    if (*p != ',') break;
    p++;
  }
  return count;
}

bool MachineIsHyperThreaded() {
  int cpu = AllowedCpus()[0];
  static const char* const files[] = {"thread_siblings_list", "core_cpus_list"};
  for (const char* file : files) {
    char path[128];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, file);
    FILE* f = fopen(path, "r");
    if (!f) continue;
    char text[256] = {};
    bool read = fgets(text, sizeof text, f) != nullptr;
    fclose(f);
    if (read) return CountCpuList(text) > 1;
  }
  return false;
}

void YieldToOthers() { sched_yield(); }

int OwnProcessId() { return int(getpid()); }

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  if (kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  // An ended process that nobody has reaped yet still answers kill().
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return true;
  char text[512] = {};
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  const char* close = strrchr(text, ')');  // the name may contain anything
  if (!close || close[1] != ' ') return true;
  return close[2] != 'Z' && close[2] != 'X';
}

// ---------------------------------------------------------------------------
// Memory

// The first number after key in a file of "key value" lines, or -1.
static long long ReadKeyedNumber(const char* path, const char* key) {
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long long value = -1;
  const size_t n = strlen(key);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0) {
      value = strtoll(line + n, nullptr, 10);
      break;
    }
  fclose(f);
  return value;
}

// Room left under the limit of this process's control group (version 2), or -1
// when it has none.
static long long ControlGroupRoom() {
  FILE* f = fopen("/proc/self/cgroup", "r");
  if (!f) return -1;
  char line[512], group[512] = {};
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "0::", 3) == 0) {
      snprintf(group, sizeof group, "%s", line + 3);
      group[strcspn(group, "\n")] = 0;
    }
  fclose(f);
  if (!group[0]) return -1;
  char path[600];
  snprintf(path, sizeof path, "/sys/fs/cgroup%s/memory.max", group);
  FILE* m = fopen(path, "r");
  if (!m) return -1;
  char text[64] = {};
  const bool read = fgets(text, sizeof text, m) != nullptr;
  fclose(m);
  if (!read || text[0] < '0' || text[0] > '9') return -1;  // "max": no limit
  const long long limit = strtoll(text, nullptr, 10);
  snprintf(path, sizeof path, "/sys/fs/cgroup%s/memory.current", group);
  FILE* c = fopen(path, "r");
  long long current = 0;
  if (c) {
    if (fscanf(c, "%lld", &current) != 1) current = 0;
    fclose(c);
  }
  return limit > current ? limit - current : 0;
}

uint64_t SharedObjectRoomBytes() {
  struct statvfs fs;
  if (statvfs("/dev/shm", &fs) != 0 || fs.f_frsize == 0 || fs.f_blocks == 0) return UINT64_MAX;
  return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
}

uint64_t AvailableMemoryBytes() {
  const long long kb = ReadKeyedNumber("/proc/meminfo", "MemAvailable:");
  long long bytes = kb >= 0 ? kb * 1024 : -1;
  const long long room = ControlGroupRoom();
  if (room >= 0 && (bytes < 0 || room < bytes)) bytes = room;
  return bytes > 0 ? uint64_t(bytes) : 0;
}

// ---------------------------------------------------------------------------
// Names created by this process, removed when it ends.  Kept in fixed storage
// so that the signal handler can walk it without allocating.

namespace {

// The mappings, with room to spare.
constexpr int MaxCreatedNames = 64;
constexpr int MaxPath = 160;

enum NameKind : char { SharedMemoryName, FileName };

struct CreatedName {
  char path[MaxPath];  // "/VESK_..." (shared memory) or a file path on hugetlbfs
  NameKind kind;
  volatile sig_atomic_t used;
};

CreatedName Created[MaxCreatedNames];
volatile sig_atomic_t CreatedCount = 0;
pid_t CreatorPid = 0;
bool CleanupInstalled = false;

const int FatalSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS,
                            SIGABRT, SIGFPE,  SIGILL, SIGPIPE};
constexpr int FatalSignalCount = int(sizeof FatalSignals / sizeof FatalSignals[0]);
struct sigaction PreviousAction[FatalSignalCount];

// Only the process that created the names removes them (a forked copy that
// exits must not take its parent's objects with it).  Async-signal-safe.
void RemoveCreatedNames() {
  if (getpid() != CreatorPid) return;
  int count = CreatedCount;
  for (int i = 0; i < count && i < MaxCreatedNames; i++)
    if (Created[i].used) {
      Created[i].used = 0;
      if (Created[i].kind == SharedMemoryName)
        shm_unlink(Created[i].path);
      else
        unlink(Created[i].path);
    }
}

void OnExit() { RemoveCreatedNames(); }

void OnFatalSignal(int sig) {
  int saved = errno;
  RemoveCreatedNames();
  for (int i = 0; i < FatalSignalCount; i++)
    if (FatalSignals[i] == sig) sigaction(sig, &PreviousAction[i], nullptr);
  errno = saved;
  // The previous action (the default one, or for example a sanitizer's
  // reporter) now handles the signal.
  raise(sig);
}

// Called before the object is created, so that a signal at any moment of the
// creation (a large table takes seconds) finds the name and removes it; the
// handler tolerates names whose object does not exist (yet).  The entry is
// complete before it counts: the fences keep the compiler from moving the
// writes the handler reads past the ones that publish them.
void RegisterName(const char* path, NameKind kind) {
  InstallExitCleanup();
  for (int i = 0; i < CreatedCount; i++)
    if (!Created[i].used) {
      snprintf(Created[i].path, MaxPath, "%s", path);
      Created[i].kind = kind;
      std::atomic_signal_fence(std::memory_order_release);
      Created[i].used = 1;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      return;
    }
  if (CreatedCount >= MaxCreatedNames) return;
  CreatedName& c = Created[CreatedCount];
  snprintf(c.path, MaxPath, "%s", path);
  c.kind = kind;
  std::atomic_signal_fence(std::memory_order_release);
  c.used = 1;
  CreatedCount = CreatedCount + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void UnregisterName(const char* path) {
  for (int i = 0; i < CreatedCount; i++)
    if (Created[i].used && strcmp(Created[i].path, path) == 0) Created[i].used = 0;
}

// Mappings made here and their real lengths (huge-page mappings are rounded up).
constexpr int MaxMappings = 64;
struct MappingRecord {
  void* address;
  size_t length;
};
MappingRecord Mappings[MaxMappings];

void RecordMapping(void* address, size_t length) {
  for (MappingRecord& m : Mappings)
    if (!m.address) {
      m.address = address;
      m.length = length;
      return;
    }
}

// The first writable hugetlbfs mount, or "" when the system has none.
const char* HugePageDirectory() {
  static char dir[MaxPath];
  static bool known = false;
  if (known) return dir;
  known = true;
  FILE* f = fopen("/proc/mounts", "r");
  if (!f) return dir;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    char device[128], mount[MaxPath], type[64];
    if (sscanf(line, "%127s %159s %63s", device, mount, type) == 3 &&
        strcmp(type, "hugetlbfs") == 0 && access(mount, W_OK) == 0) {
      snprintf(dir, sizeof dir, "%s", mount);
      break;
    }
  }
  fclose(f);
  return dir;
}

bool ValidName(const char* name) {
  size_t n = strlen(name);
  return n > 0 && n < 100 && !strchr(name, '/');
}

void* MapDescriptor(int fd, size_t length) {
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return nullptr;
  RecordMapping(p, length);
  return p;
}

// A size beyond the free space of the file system behind the object fails at
// once, without first taking that space.
bool FitsFreeSpace(int fd, size_t size) {
  struct statvfs fs;
  return !(fstatvfs(fd, &fs) == 0 && fs.f_frsize > 0 && fs.f_blocks > 0 &&
           size / fs.f_frsize >= fs.f_bavail);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

struct CommitRange {
  char* begin;
  size_t length;
  int error;  // errno of a failed commit, 0 when it succeeded
};

void* CommitRangeThread(void* arg) {
  CommitRange* r = static_cast<CommitRange*>(arg);
  do r->error = madvise(r->begin, r->length, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
  while (r->error == EINTR);
  return nullptr;
}

// Commits the memory of a new object and maps it in before first use.  A
// shared-memory file can be longer than the memory behind it, and touching a
// page the system cannot give would end the process; and a page first touched
// by the search would cost a page fault (allocation and zeroing) inside the
// timed search.  The kernel allocates, zeroes and maps every page here and
// reports a shortage as an error.  The zeroing dominates, so a large object is
// committed by a few threads, one range each.
bool CommitPages(int fd, void* address, size_t size) {
  constexpr size_t Step = size_t(2) << 20;  // ranges are whole huge-page-sized steps
  int threads = size >= (size_t(256) << 20) ? 4 : 1;
  if (threads > LogicalProcessorCount()) threads = LogicalProcessorCount();
  const size_t part = (size / size_t(threads) + Step - 1) / Step * Step;
  CommitRange ranges[4];
  pthread_t ids[4];
  bool started[4] = {};
  for (int i = 0; i < threads; i++) {
    const size_t begin = part * size_t(i) < size ? part * size_t(i) : size;
    const size_t end = begin + part < size ? begin + part : size;
    ranges[i] = CommitRange{static_cast<char*>(address) + begin, end - begin, 0};
    if (i > 0) started[i] = pthread_create(&ids[i], nullptr, CommitRangeThread, &ranges[i]) == 0;
  }
  for (int i = 0; i < threads; i++)
    if (i == 0 || !started[i]) CommitRangeThread(&ranges[i]);  // in this thread
  bool ok = true, unsupported = false;
  for (int i = 0; i < threads; i++) {
    if (started[i]) pthread_join(ids[i], nullptr);
    if (ranges[i].length == 0 || ranges[i].error == 0) continue;
    if (ranges[i].error == EINVAL) unsupported = true;
    else ok = false;
  }
  if (!ok) return false;
  if (!unsupported) return true;
  // An older kernel: reserve the space, then touch every page.
  if (posix_fallocate(fd, 0, off_t(size)) != 0) return false;
  const size_t page = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  volatile char* bytes = static_cast<volatile char*>(address);
  for (size_t i = 0; i < size; i += page) bytes[i] = 0;
  return true;
}

// Creates the object as a file on hugetlbfs; the length is rounded up to the
// huge page size.
void* CreateHugeMapping(const char* name, size_t size) {
  const char* dir = HugePageDirectory();
  if (!dir[0]) return nullptr;
  char path[MaxPath * 2];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  unlink(path);
  RegisterName(path, FileName);
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    UnregisterName(path);
    return nullptr;
  }
  struct statfs fs;
  size_t page = fstatfs(fd, &fs) == 0 && fs.f_bsize > 0 ? size_t(fs.f_bsize) : size_t(2) << 20;
  size_t length = (size + page - 1) / page * page;
  void* p = nullptr;
  if (ftruncate(fd, off_t(length)) == 0) {
    p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) p = nullptr;
  }
  close(fd);
  if (!p) {
    unlink(path);
    UnregisterName(path);
    return nullptr;
  }
  RecordMapping(p, length);
  return p;
}

}  // namespace

void InstallExitCleanup() {
  pid_t me = getpid();
  if (CleanupInstalled) {
    if (CreatorPid != me) {
      // A forked copy: the inherited names are its parent's, not its own.
      for (int i = 0; i < MaxCreatedNames; i++) Created[i].used = 0;
      CreatedCount = 0;
      CreatorPid = me;
    }
    return;
  }
  CleanupInstalled = true;
  CreatorPid = me;
  atexit(OnExit);
  for (int i = 0; i < FatalSignalCount; i++) {
    struct sigaction old;
    if (sigaction(FatalSignals[i], nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;  // keep ignored
    PreviousAction[i] = old;
    struct sigaction act{};
    act.sa_handler = OnFatalSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_NODEFER;
    sigaction(FatalSignals[i], &act, nullptr);
  }
}

void* CreateSharedMapping(const char* name, size_t size, bool largePages, bool* gotLargePages) {
  if (gotLargePages) *gotLargePages = false;
  if (!ValidName(name) || size == 0) return nullptr;
  if (largePages) {
    if (void* p = CreateHugeMapping(name, size)) {
      if (gotLargePages) *gotLargePages = true;
      return p;
    }
  }
  char shmName[MaxPath];
  snprintf(shmName, sizeof shmName, "/%s", name);
  shm_unlink(shmName);
  RegisterName(shmName, SharedMemoryName);
  int fd = shm_open(shmName, O_RDWR | O_CREAT | O_EXCL, 0600);
  void* p = nullptr;
  if (fd >= 0 && ftruncate(fd, off_t(size)) == 0 && FitsFreeSpace(fd, size)) {
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) p = nullptr;
    // Transparent huge pages where allowed: asked for before the pages exist.
    if (p && largePages) madvise(p, size, MADV_HUGEPAGE);
    if (p && !CommitPages(fd, p, size)) {
      munmap(p, size);
      p = nullptr;
    }
  }
  if (fd >= 0) close(fd);
  if (!p) {
    if (fd >= 0) shm_unlink(shmName);  // not a name that another process holds
    UnregisterName(shmName);
    return nullptr;
  }
  RecordMapping(p, size);
  return p;
}

void* OpenSharedMapping(const char* name, size_t size) {
  if (!ValidName(name) || size == 0) return nullptr;
  char path[MaxPath * 2];
  snprintf(path, sizeof path, "/%s", name);
  int fd = shm_open(path, O_RDWR, 0600);
  if (fd < 0 && HugePageDirectory()[0]) {
    snprintf(path, sizeof path, "%s/%s", HugePageDirectory(), name);
    fd = open(path, O_RDWR);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0 || size_t(st.st_size) < size) {
    close(fd);
    return nullptr;
  }
  // A huge-page object is as long as its file (a multiple of the page size).
  size_t length = size;
  struct statfs fs;
  if (fstatfs(fd, &fs) == 0 && fs.f_type == 0x958458f6 /* HUGETLBFS_MAGIC */)
    length = size_t(st.st_size);
  return MapDescriptor(fd, length);
}

void UnmapSharedMapping(void* address, size_t size) {
  if (!address) return;
  for (MappingRecord& m : Mappings)
    if (m.address == address) {
      size = m.length;
      m.address = nullptr;
      break;
    }
  munmap(address, size);
}

void RemoveSharedMapping(const char* name) {
  if (!ValidName(name)) return;
  char path[MaxPath * 2];
  snprintf(path, sizeof path, "/%s", name);
  shm_unlink(path);
  UnregisterName(path);
  if (HugePageDirectory()[0]) {
    snprintf(path, sizeof path, "%s/%s", HugePageDirectory(), name);
    unlink(path);
    UnregisterName(path);
  }
}

// ---------------------------------------------------------------------------
// Shared wait objects: a futex on the reserved word, which holds the count.
// Not a private futex, since the word is in memory shared between processes.

namespace {
long Futex(uint32_t* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}
bool TakeCount(uint32_t* word) {
  uint32_t one = 1;
  return __atomic_compare_exchange_n(word, &one, 0u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}
// A wait object guards a lock that is held for a microsecond or two, while
// putting the waiter to sleep and waking it costs two system calls and a
// wake-up of its processor, during which nobody holds the lock and everybody
// else finds it taken.  So the waiter first watches the word for a while
// (about 30 microseconds) before it sleeps.
constexpr int WaitSpinSteps = 1000;
bool TakeCountSpinning(uint32_t* word) {
  for (int i = 0; i < WaitSpinSteps; i++) {
    if (__atomic_load_n(word, __ATOMIC_RELAXED) && TakeCount(word)) return true;
    __builtin_ia32_pause();
  }
  return false;
}
}  // namespace

void* SharedSemaphoreCreate(const char*, uint32_t* word) {
  if (!word) return nullptr;
  __atomic_store_n(word, 0u, __ATOMIC_RELEASE);
  return word;
}

void* SharedSemaphoreOpen(const char*, uint32_t* word) { return word; }

bool SharedSemaphoreWaitFor(void* semaphore, int ms) {
  uint32_t* word = static_cast<uint32_t*>(semaphore);
  if (TakeCountSpinning(word)) return true;
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += ms / 1000;
  end.tv_nsec += long(ms % 1000) * 1000000L;
  if (end.tv_nsec >= 1000000000L) end.tv_sec++, end.tv_nsec -= 1000000000L;
  while (!TakeCount(word)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) left.tv_sec--, left.tv_nsec += 1000000000L;
    if (left.tv_sec < 0) return false;
    Futex(word, FUTEX_WAIT, 0, &left);
  }
  return true;
}

void SharedSemaphoreRelease(void* semaphore) {
  uint32_t* word = static_cast<uint32_t*>(semaphore);
  __atomic_store_n(word, 1u, __ATOMIC_RELEASE);
  Futex(word, FUTEX_WAKE, 1, nullptr);
}

void SharedSemaphoreReset(void* semaphore) {
  __atomic_store_n(static_cast<uint32_t*>(semaphore), 0u, __ATOMIC_RELEASE);
}

// ---------------------------------------------------------------------------
// Child processes

const char* OwnExecutablePath() {
  static char path[4096];
  static bool known = false;
  if (!known) {
    known = true;
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
  }
  return path;
}

int StartChildProcess(const char* program, const char* const* args, int* error) {
  if (error) *error = 0;
  const char* argv[64];
  int argc = 0;
  argv[argc++] = program;
  for (int i = 0; args && args[i] && argc < 63; i++) argv[argc++] = args[i];
  argv[argc] = nullptr;
  // A pipe closed by exec tells whether the program could be started.
  int report[2];
  if (pipe(report) != 0) {
    if (error) *error = errno;
    return 0;
  }
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  const pid_t parent = getpid();
  // The processors this process started with, for the child (which would
  // otherwise inherit the binding this process may have now).
  const std::vector<int>& cpus = AllowedCpus();
  int highest = 0;
  for (int c : cpus) highest = c > highest ? c : highest;
  cpu_set_t* startSet = CPU_ALLOC(highest + 1);
  const size_t startBytes = CPU_ALLOC_SIZE(highest + 1);
  if (startSet) {
    CPU_ZERO_S(startBytes, startSet);
    for (int c : cpus) CPU_SET_S(c, startBytes, startSet);
  }
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    if (error) *error = errno;
    close(report[0]);
    close(report[1]);
    if (startSet) CPU_FREE(startSet);
    return 0;
  }
  if (pid == 0) {
    close(report[0]);
    if (startSet) sched_setaffinity(0, startBytes, startSet);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with its master
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    for (int s = 1; s < 32; s++) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program, const_cast<char* const*>(argv));
    int code = errno;
    if (write(report[1], &code, sizeof code) < 0) {
    }
    _exit(127);
  }
  close(report[1]);
  if (startSet) CPU_FREE(startSet);
  int code = 0;
  ssize_t n;
  while ((n = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == ssize_t(sizeof code)) {
    waitpid(pid, nullptr, 0);
    if (error) *error = code;
    return 0;
  }
  return int(pid);
}

void TerminateChildProcess(int pid) {
  if (pid > 0) kill(pid_t(pid), SIGKILL);
}

void WaitChildProcess(int pid) {
  if (pid <= 0) return;
  while (waitpid(pid_t(pid), nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool ChildProcessEnded(int pid) {
  if (pid <= 0) return true;
  pid_t r;
  while ((r = waitpid(pid_t(pid), nullptr, WNOHANG)) < 0 && errno == EINTR) {
  }
  return r == pid_t(pid) || (r < 0 && errno == ECHILD);
}

// The owning process id in a name "VESK_<KIND>_<pid>[_...]": the first
// field made only of digits, or 0.
static int NameOwner(const char* name) {
  const char* p = name + 5;
  while (*p) {
    const char* end = strchr(p, '_');
    size_t n = end ? size_t(end - p) : strlen(p);
    bool digits = n > 0 && n <= 9;
    for (size_t i = 0; i < n && digits; i++) digits = p[i] >= '0' && p[i] <= '9';
    if (digits) return atoi(p);
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

static void SweepDirectory(const char* dir, const char* prefix) {
  DIR* d = opendir(dir);
  if (!d) return;
  size_t prefixLength = strlen(prefix);
  int own = OwnProcessId();
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, prefix, prefixLength) != 0) continue;
    const char* vesk = e->d_name + prefixLength - 5;  // "VESK_..."
    int owner = NameOwner(vesk);
    if (owner <= 0 || owner == own || ProcessAlive(owner)) continue;
    char path[MaxPath * 2];
    snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
    unlink(path);
  }
  closedir(d);
}

void SweepStaleSharedObjects() {
  SweepDirectory("/dev/shm", "VESK_");
  if (HugePageDirectory()[0]) SweepDirectory(HugePageDirectory(), "VESK_");
}

// ---------------------------------------------------------------------------
// Standard input

namespace {
InputBufferRecord Input;

// Refills the (empty) buffer with one read; false at end of input.
bool FillInput() {
  Input.begin = Input.end = 0;
  if (Input.ended) return false;
  for (;;) {
    ssize_t n = read(0, Input.data, sizeof Input.data);
    if (n > 0) {
      Input.end = size_t(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    Input.ended = true;
    return false;
  }
}
}  // namespace

bool InputIsConsole() { return isatty(0) == 1; }

bool ReadInputLine(char* buf, size_t cap, bool* tooLong) {
  return TakeInputLine(Input, FillInput, buf, cap, tooLong);
}

bool InputWaiting() {
  if (BufferHoldsLine(Input) || Input.ended) return true;
  pollfd p{0, POLLIN, 0};
  int n = poll(&p, 1, 0);
  if (n == 0) return false;
  return true;  // readable, hung up, or unknown: let the reader find out
}

[[noreturn]] void ExitProgram(int code) {
  fflush(stdout);
  exit(code);
}
