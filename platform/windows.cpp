// Windows (x64) backend of the platform layer.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input_buffer.h"

namespace {

// Standard output in binary mode, so that a line ends in "\n" as on every
// other system (a text-mode stream would write "\r\n").  Set before main.
struct BinaryStandardOutput {
  BinaryStandardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
  }
} SetBinaryOutput;

}  // namespace

// ---------------------------------------------------------------------------
// Time

// Milliseconds from the performance counter: monotonic and exact to the
// millisecond (the system tick count only steps every 10-16 ms).
uint32_t TickCount() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) f.QuadPart = 0;
    return f;
  }();
  if (frequency.QuadPart == 0) return uint32_t(GetTickCount());
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t t = uint64_t(now.QuadPart), f = uint64_t(frequency.QuadPart);
  return uint32_t((t / f) * 1000u + (t % f) * 1000u / f);
}

void SleepMs(int ms) {
  // A 1 ms timer period, so that short sleeps (idle children) are short.
  static const bool finePeriod = [] {
    using SetPeriod = UINT(WINAPI*)(UINT);
    HMODULE winmm = LoadLibraryA("winmm.dll");
    auto begin = winmm ? reinterpret_cast<SetPeriod>(
                             reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")))
                       : nullptr;
    return begin && begin(1) == 0;
  }();
  (void)finePeriod;
  Sleep(DWORD(ms < 0 ? 0 : ms));
}

// ---------------------------------------------------------------------------
// Processor facts and placement

namespace {

// Processor numbers (bits of the affinity mask) this process was allowed to
// run on when first asked.
struct AllowedProcessors {
  int count = 0;
  int number[64];
};

const AllowedProcessors& Allowed() {
  static AllowedProcessors allowed = [] {
    AllowedProcessors a;
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
      for (int c = 0; c < 64; c++)
        if ((uint64_t(processMask) >> c) & 1) a.number[a.count++] = c;
    if (a.count == 0) {
      SYSTEM_INFO info;
      GetSystemInfo(&info);
      DWORD n = info.dwNumberOfProcessors;
      for (DWORD c = 0; c < (n ? n : 1) && c < 64; c++) a.number[a.count++] = int(c);
    }
    return a;
  }();
  return allowed;
}

}  // namespace

int LogicalProcessorCount() { return Allowed().count; }

// The processor-core record that holds the first allowed processor says
// whether its core runs several hardware threads.  The function is looked up
// by name, since old systems lack it.
bool MachineIsHyperThreaded() {
  using GetInformation = BOOL(WINAPI*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);
  HMODULE kernel = GetModuleHandleA("kernel32");
  auto get = kernel ? reinterpret_cast<GetInformation>(reinterpret_cast<void*>(
                          GetProcAddress(kernel, "GetLogicalProcessorInformation")))
                    : nullptr;
  if (!get) return false;
  DWORD bytes = 0;
  get(nullptr, &bytes);
  if (bytes == 0) return false;
  const DWORD records = bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
  auto* info = static_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(
      calloc(records + 1, sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION)));
  if (!info) return false;
  bool threaded = false;
  if (get(info, &bytes)) {
    const ULONG_PTR first = ULONG_PTR(1) << Allowed().number[0];
    for (DWORD i = 0; i < bytes / sizeof *info; i++)
      if (info[i].Relationship == RelationProcessorCore && (info[i].ProcessorMask & first)) {
        threaded = info[i].ProcessorCore.Flags == 1;
        break;
      }
  }
  free(info);
  return threaded;
}

void YieldToOthers() { SwitchToThread(); }

int OwnProcessId() { return int(GetCurrentProcessId()); }

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // exists, not ours to open
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

// Named shared memory is backed by the paging file, not by a file system of
// its own.
uint64_t SharedObjectRoomBytes() { return UINT64_MAX; }

uint64_t AvailableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? uint64_t(status.ullAvailPhys) : 0;
}

// ---------------------------------------------------------------------------
// Named shared memory.  Each create or open gets its own mapping handle, kept
// with its view; unmapping closes both.  The system removes an object when
// the last handle to it is closed (also when a process ends in any way), so
// nothing needs sweeping.  A create under a name whose object still exists
// would get that object: the engine re-creates one only after unmapping it
// everywhere (the hash tables after the children have ended).

namespace {

constexpr int MaxMappings = 1024;  // tests map tables again and again
constexpr int MaxName = 100;

struct MappingRecord {
  void* view;
  HANDLE mapping;  // nullptr once closed by RemoveSharedMapping
  size_t length;
  char name[MaxName];
};
MappingRecord Mappings[MaxMappings];

bool ValidName(const char* name) {
  size_t n = strlen(name);
  return n > 0 && n < MaxName && !strchr(name, '/') && !strchr(name, '\\');
}

void* RecordMapping(HANDLE mapping, void* view, size_t length, const char* name) {
  for (MappingRecord& m : Mappings)
    if (!m.view) {
      m.view = view;
      m.mapping = mapping;
      m.length = length;
      snprintf(m.name, sizeof m.name, "%s", name);
      return view;
    }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return nullptr;
}

bool StillMapped(const char* name) {
  for (const MappingRecord& m : Mappings)
    if (m.view && strcmp(m.name, name) == 0) return true;
  return false;
}

// Enables the lock-memory privilege of the process token once; true when it
// is held (large pages need it).
bool LockMemoryPrivilege() {
  static const bool held = [] {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
      return false;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool ok = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &tp.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) &&
              GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
    CloseHandle(token);
    return ok;
  }();
  return held;
}

// The large page size, 0 when the system has none (looked up by name, since
// old systems lack the function).
size_t LargePageSize() {
  using GetMinimum = SIZE_T(WINAPI*)();
  HMODULE kernel = GetModuleHandleA("kernel32");
  auto get = kernel ? reinterpret_cast<GetMinimum>(
                          reinterpret_cast<void*>(GetProcAddress(kernel, "GetLargePageMinimum")))
                    : nullptr;
  return get ? size_t(get()) : 0;
}

// Creates a new page-file backed object of length bytes and maps all of it;
// nullptr when it cannot be had or the name is already in use.
void* CreateMapping(const char* name, size_t length, DWORD extraFlags, DWORD viewFlags) {
  const uint64_t size = length;
  SetLastError(ERROR_SUCCESS);
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT | extraFlags,
                                DWORD(size >> 32), DWORD(size), name);
  if (!h) return nullptr;
  // The name may still mean an old object: one held by another process is
  // refused; one that this process still maps is used again, cleared.
  const bool old = GetLastError() == ERROR_ALREADY_EXISTS;
  if (old && !StillMapped(name)) {
    CloseHandle(h);
    return nullptr;
  }
  void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS | viewFlags, 0, 0, length);
  if (!view && viewFlags) view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, length);
  if (!view) {
    CloseHandle(h);
    return nullptr;
  }
  if (old) {
    memset(view, 0, length);
  } else {
    // The section's memory is committed; touching a byte of every page maps
    // it in now, so that the first use costs no page faults.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize ? info.dwPageSize : 4096;
    volatile unsigned char* bytes = static_cast<unsigned char*>(view);
    for (size_t at = 0; at < length; at += page) bytes[at] = 0;
  }
  return RecordMapping(h, view, length, name);
}

}  // namespace

void InstallExitCleanup() {}

void SweepStaleSharedObjects() {}

void* CreateSharedMapping(const char* name, size_t size, bool largePages, bool* gotLargePages) {
  if (gotLargePages) *gotLargePages = false;
  if (!ValidName(name) || size == 0) return nullptr;
  RemoveSharedMapping(name);  // our own handles to an old object of this name
  if (largePages && LockMemoryPrivilege()) {
    const size_t page = LargePageSize();
    if (page) {
      const size_t length = (size + page - 1) / page * page;
      if (void* p = CreateMapping(name, length, SEC_LARGE_PAGES, FILE_MAP_LARGE_PAGES)) {
        if (gotLargePages) *gotLargePages = true;
        return p;
      }
    }
  }
  return CreateMapping(name, size, 0, 0);
}

void* OpenSharedMapping(const char* name, size_t size) {
  if (!ValidName(name) || size == 0) return nullptr;
  HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (!h) return nullptr;
  // A view longer than the object is refused by the system.
  void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (!view) view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS | FILE_MAP_LARGE_PAGES, 0, 0, size);
  if (!view) {
    CloseHandle(h);
    return nullptr;
  }
  return RecordMapping(h, view, size, name);
}

void UnmapSharedMapping(void* address, size_t) {
  if (!address) return;
  for (MappingRecord& m : Mappings)
    if (m.view == address) {
      UnmapViewOfFile(m.view);
      if (m.mapping) CloseHandle(m.mapping);
      m = MappingRecord{};
      return;
    }
  UnmapViewOfFile(address);
}

// Closes this process's handles to the object; views stay usable until
// they are unmapped.
void RemoveSharedMapping(const char* name) {
  if (!ValidName(name)) return;
  for (MappingRecord& m : Mappings)
    if (m.view && m.mapping && strcmp(m.name, name) == 0) {
      CloseHandle(m.mapping);
      m.mapping = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Shared wait objects: a named kernel semaphore (count 0, maximum 1) per
// object; the reserved shared word is not needed here.

void* SharedSemaphoreCreate(const char* name, uint32_t*) {
  if (!ValidName(name)) return nullptr;
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, name);
  if (!h) return nullptr;
  // An object of this name still open here starts again at count 0.
  if (GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(h, 0);
  return h;
}

void* SharedSemaphoreOpen(const char* name, uint32_t*) {
  if (!ValidName(name)) return nullptr;
  return OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name);
}

bool SharedSemaphoreWaitFor(void* semaphore, int ms) {
  return WaitForSingleObject(static_cast<HANDLE>(semaphore), DWORD(ms < 0 ? 0 : ms)) == WAIT_OBJECT_0;
}

// The maximum count is 1: a release beyond it fails and changes nothing.
void SharedSemaphoreRelease(void* semaphore) { ReleaseSemaphore(static_cast<HANDLE>(semaphore), 1, nullptr); }

void SharedSemaphoreReset(void* semaphore) { WaitForSingleObject(static_cast<HANDLE>(semaphore), 0); }

// ---------------------------------------------------------------------------
// Child processes

namespace {

constexpr int MaxChildren = 64;
struct ChildRecord {
  int pid;
  HANDLE process;
};
ChildRecord Children[MaxChildren];

// Every child is put into this job, which kills them all when its last
// handle closes, that is when this process ends in any way.
HANDLE ChildJob() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectA(nullptr, nullptr);
    if (!j) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

HANDLE ChildHandle(int pid) {
  for (const ChildRecord& c : Children)
    if (c.process && c.pid == pid) return c.process;
  return nullptr;
}

}  // namespace

const char* OwnExecutablePath() {
  static char path[1024];
  static bool known = false;
  if (!known) {
    known = true;
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    path[n < sizeof path ? n : 0] = 0;
  }
  return path;
}

// The command line is the arguments alone after a leading space (so that
// the first argument is the first word); an argument with a space or a quote
// is quoted.
int StartChildProcess(const char* program, const char* const* args, int* error) {
  if (error) *error = 0;
  char commandLine[2048] = "";
  size_t used = 0;
  for (int i = 0; args && args[i]; i++) {
    const char* a = args[i];
    const bool quote = !*a || strpbrk(a, " \t\"");
    int n = snprintf(commandLine + used, sizeof commandLine - used, quote ? " \"%s\"" : " %s", a);
    if (n < 0 || size_t(n) >= sizeof commandLine - used) {
      if (error) *error = ERROR_BAD_ARGUMENTS;
      return 0;
    }
    used += size_t(n);
  }
  int slot = -1;
  for (int i = 0; i < MaxChildren && slot < 0; i++)
    if (!Children[i].process) slot = i;
  if (slot < 0) {
    if (error) *error = ERROR_TOO_MANY_OPEN_FILES;
    return 0;
  }
  // No window, no inherited handles, the three standard handles empty;
  // started suspended so that it is in the job before it runs.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &info)) {
    if (error) *error = int(GetLastError());
    return 0;
  }
  HANDLE job = ChildJob();
  if (!job || !AssignProcessToJobObject(job, info.hProcess)) {
    // A child that would outlive this process is not started.
    if (error) *error = int(GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED);
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 0;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  Children[slot] = ChildRecord{int(info.dwProcessId), info.hProcess};
  return int(info.dwProcessId);
}

void TerminateChildProcess(int pid) {
  if (HANDLE h = ChildHandle(pid)) TerminateProcess(h, 0);
}

void WaitChildProcess(int pid) {
  for (ChildRecord& c : Children)
    if (c.process && c.pid == pid) {
      WaitForSingleObject(c.process, INFINITE);
      CloseHandle(c.process);
      c = ChildRecord{};
    }
}

bool ChildProcessEnded(int pid) {
  for (ChildRecord& c : Children)
    if (c.process && c.pid == pid) {
      if (WaitForSingleObject(c.process, 0) != WAIT_OBJECT_0) return false;
      CloseHandle(c.process);
      c = ChildRecord{};
      return true;
    }
  return true;  // not (or no longer) a child of ours
}

// ---------------------------------------------------------------------------
// Standard input: the handle behind descriptor 0 (so that a redirection of
// the descriptor is followed), read into our own buffer.

namespace {
InputBufferRecord Input;

HANDLE InputHandle() { return reinterpret_cast<HANDLE>(_get_osfhandle(0)); }

bool IsConsole(HANDLE h) {
  DWORD mode;
  return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// On a console, once: no window or mouse events in the input, and what was
// typed before the engine started is dropped.
void PrepareConsole() {
  static bool done = false;
  if (done) return;
  done = true;
  HANDLE h = InputHandle();
  DWORD mode;
  if (!IsConsole(h) || !GetConsoleMode(h, &mode)) return;
  SetConsoleMode(h, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  FlushConsoleInputBuffer(h);
}

// Appends up to room bytes of one read to the buffer; false at end of input.
bool ReadMore(DWORD room) {
  if (Input.begin == Input.end) Input.begin = Input.end = 0;
  if (Input.begin > 0) {
    memmove(Input.data, Input.data + Input.begin, Input.end - Input.begin);
    Input.end -= Input.begin;
    Input.begin = 0;
  }
  const size_t free = sizeof Input.data - Input.end;
  if (room > free) room = DWORD(free);
  if (room == 0) return true;
  DWORD n = 0;
  if (!ReadFile(InputHandle(), Input.data + Input.end, room, &n, nullptr) || n == 0) {
    // A console read of nothing (an empty line in some modes) is not the end.
    if (n == 0 && GetLastError() == ERROR_SUCCESS && IsConsole(InputHandle())) return true;
    Input.ended = true;
    return false;
  }
  Input.end += n;
  return true;
}

bool FillInput() {
  Input.begin = Input.end = 0;
  if (Input.ended) return false;
  SetLastError(ERROR_SUCCESS);
  return ReadMore(sizeof Input.data);
}
}  // namespace

bool InputIsConsole() {
  PrepareConsole();
  return IsConsole(InputHandle());
}

bool ReadInputLine(char* buf, size_t cap, bool* tooLong) {
  PrepareConsole();
  return TakeInputLine(Input, FillInput, buf, cap, tooLong);
}

// A pipe's waiting bytes are taken into the buffer (a read that cannot
// block), so that only a whole line counts as waiting.  On a console any
// pending event counts: the line reader then waits for the line.
bool InputWaiting() {
  PrepareConsole();
  if (BufferHoldsLine(Input) || Input.ended) return true;
  HANDLE h = InputHandle();
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE:
      for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return true;  // closed: end of input
        if (avail == 0) return false;
        if (Input.begin == 0 && Input.end == sizeof Input.data) return true;  // full: let the reader see
        const size_t kept = Input.end - Input.begin;
        if (!ReadMore(avail)) return true;
        if (memchr(Input.data + Input.begin + kept, '\n', Input.end - Input.begin - kept)) return true;
      }
    case FILE_TYPE_CHAR: {
      DWORD events = 0;
      if (IsConsole(h)) return !GetNumberOfConsoleInputEvents(h, &events) || events > 0;
      return true;
    }
    default:
      return true;  // a file: it can be read at once
  }
}

[[noreturn]] void ExitProgram(int code) {
  fflush(stdout);
  exit(code);
}
