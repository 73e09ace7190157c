// The engine's only door to the operating system: time, processor facts,
// named shared memory, waits, child processes, standard input polling and
// process exit.
// Everything outside platform/ goes through these functions.
#pragma once
#include <cstddef>
#include <cstdint>

// Milliseconds of a monotonic clock, wrapping at 32 bits.  Elapsed time is the
// 32-bit difference now - then.
uint32_t TickCount();
void SleepMs(int ms);

// CPUID leaf 1: ECX bit 23 (population count), EDX bit 28 (hyper-threading).
bool CpuHasPopcnt();
bool CpuHasHyperThreadingBit();

// Logical processors this process may run on (as allowed when it started),
// and whether the first of them shares its core with another hardware thread.
int LogicalProcessorCount();
bool MachineIsHyperThreaded();

// Gives the processor to another runnable process, if there is one.
void YieldToOthers();

int OwnProcessId();
// False for a process that has ended (also when it has not been reaped yet).
bool ProcessAlive(int pid);

// Bytes of memory that new allocations can take now without pushing the
// system into swap or short of memory (Linux: MemAvailable, bounded by the
// process's control group; Windows: the available physical memory).  0 when
// it cannot be told.
uint64_t AvailableMemoryBytes();
// Bytes that new named shared objects can still take (Linux: the free space
// of /dev/shm, which a container may hold to 64 MB; Windows: no limit of its
// own).  UINT64_MAX when it cannot be told.
uint64_t SharedObjectRoomBytes();

// Named shared memory ("VESK_<KIND>_<master pid>...").  The master creates; a
// child opens.  Both return a mapping (zero-filled when created) or nullptr on
// failure.  Creating registers the name for removal before the object exists,
// and removes it again when this process ends by exit, return from main or a
// fatal signal, so that a signal at any moment of a creation leaves nothing.
// The memory of a created mapping is committed and mapped in before it
// returns: its first use costs no page faults, and a size the system cannot
// give fails here rather than later.  With largePages the mapping is backed by
// huge pages when the system has them; *gotLargePages says whether it was
// (the mapping may then be longer than size).
void* CreateSharedMapping(const char* name, size_t size, bool largePages = false,
                          bool* gotLargePages = nullptr);
// Fails when the object does not exist or is smaller than size.
void* OpenSharedMapping(const char* name, size_t size);
void UnmapSharedMapping(void* address, size_t size);
void RemoveSharedMapping(const char* name);

// The name "VESK_<kind>_<pid>" of an object of the engine whose master is pid.
void EngineObjectName(char* name, size_t size, const char* kind, int pid);
// The mapping of that name: created (create, with largePages as above) or
// opened.  On failure nullptr, unless purpose is given: then the failure is
// reported on standard error ("cannot open the <purpose> mapping <name>")
// and ends the process (code 1).
void* CreateOrOpenMapping(const char* kind, int pid, size_t size, bool create, const char* purpose,
                          bool largePages = false, bool* gotLargePages = nullptr);

// Process-shared wait objects with a count of 0 or 1 (the split-point locks
// and the slots' wake objects).  word is a 32-bit word of shared memory reserved for the
// object; name identifies it to other processes where the system needs a
// named kernel object ("VESK_OPTEX_<pid>_<slot>_<n>").  A system may use
// either: Linux keeps the whole object in word (a futex) and ignores name.
// The creator (the master) starts it at count 0; another process opens the
// same object.  The handle is meaningful only in the process that got it;
// nullptr on failure.
void* SharedSemaphoreCreate(const char* name, uint32_t* word);
void* SharedSemaphoreOpen(const char* name, uint32_t* word);
// Waits until the count is 1 and takes it back to 0, giving up after about
// ms milliseconds: false on time-out.
bool SharedSemaphoreWaitFor(void* semaphore, int ms);
// Count := 1 (never above), waking one waiter.
void SharedSemaphoreRelease(void* semaphore);
// Count := 0, without waking anyone.
void SharedSemaphoreReset(void* semaphore);

// Child processes.  The path of this program's own executable ("" when it
// cannot be told).
const char* OwnExecutablePath();
// Starts program with args (after the program name; nullptr-terminated),
// with standard input, output and error on the null device, free to run on
// the processors this process was allowed at its start (whatever it is bound
// to now), and bound to end when this process ends.  Returns the process id, or 0 with *error set to
// the system error code.
int StartChildProcess(const char* program, const char* const* args, int* error);
// Ends a child at once / waits until it has ended and releases it.
void TerminateChildProcess(int pid);
void WaitChildProcess(int pid);
// True once a child started here has ended (it is then released: ask once).
bool ChildProcessEnded(int pid);

// Remove VESK objects whose owning (master) process no longer exists.
void SweepStaleSharedObjects();
// Make sure the names this process creates are removed on exit and on fatal
// signals (done implicitly by the first CreateSharedMapping).
void InstallExitCleanup();

// Standard input: console (terminal) or pipe; line reading with our own
// buffer so that InputWaiting sees lines already read from the descriptor.
bool InputIsConsole();
// Reads one line without its newline (and without a carriage return right
// before it) into buf: at most cap - 1 characters and a zero.  A longer line
// is consumed whole and reported with *tooLong (buf then holds its start).
// A last line without a newline still counts.  Returns false at end of input.
bool ReadInputLine(char* buf, size_t cap, bool* tooLong);
// True when a line (or end of input) can be read without blocking, or when
// that cannot be told.
bool InputWaiting();

// Flushes standard output and ends the process with code.  (Not named
// ExitProcess, which windows.h declares.)
[[noreturn]] void ExitProgram(int code);
