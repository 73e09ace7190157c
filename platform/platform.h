// The engine's only door to the operating system: time, processor facts,
// placement, named shared memory, standard input polling and process exit.
// Everything outside platform/ goes through these functions.
#pragma once
#include <cstddef>
#include <cstdint>

// Milliseconds of a monotonic clock, wrapping at 32 bits.
uint32_t TickCount();
void SleepMs(int ms);

// CPUID leaf 1: ECX bit 23 (population count), EDX bit 28 (hyper-threading).
bool CpuHasPopcnt();
bool CpuHasHyperThreadingBit();

// Logical processors this process may run on, and whether the first core
// carries more than one hardware thread.
int LogicalProcessorCount();
bool MachineIsHyperThreaded();

// Bind the process to the processors whose bits are set; bit n is the n-th
// processor this process was allowed to run on at start.
void SetProcessAffinity(uint64_t mask);
void SetIdlePriority();

int OwnProcessId();
bool ProcessAlive(int pid);

// Named shared memory ("VESK_..._<pid>").  The master creates (and the name
// is removed again when the process ends by exit or a fatal signal); a child
// opens.  Both return a zero-filled-on-create mapping or nullptr on failure.
// With largePages the mapping is backed by huge pages when the system has them;
// *gotLargePages says whether it was.
void* CreateSharedMapping(const char* name, size_t size, bool largePages = false,
                          bool* gotLargePages = nullptr);
void* OpenSharedMapping(const char* name, size_t size);
void UnmapSharedMapping(void* address, size_t size);
void RemoveSharedMapping(const char* name);

// Remove VESK objects left behind by processes that no longer exist, and make
// sure this process's own objects are removed on exit and on fatal signals.
void SweepStaleSharedObjects();
void InstallExitCleanup();

// Standard input: console (terminal) or pipe; line reading with our own
// buffer so that InputWaiting sees lines already read from the descriptor.
bool InputIsConsole();
// Reads one line without its newline into buf (at most cap - 1 characters and
// a zero).  A longer line is consumed whole and reported with *tooLong.
// Returns false at end of input.
bool ReadInputLine(char* buf, size_t cap, bool* tooLong);
// True when a line (or end of input) can be read without blocking.
bool InputWaiting();

[[noreturn]] void ExitProcess(int code);
