// POSIX backend of the platform layer.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

int OwnProcessId() { return int(getpid()); }

static void* MapFd(int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return p == MAP_FAILED ? nullptr : p;
}

static void ShmPath(const char* name, char* out, size_t cap) { snprintf(out, cap, "/%s", name); }

void* CreateSharedMapping(const char* name, size_t size, bool, bool* gotLargePages) {
  if (gotLargePages) *gotLargePages = false;
  char path[256];
  ShmPath(name, path, sizeof path);
  shm_unlink(path);
  int fd = shm_open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(size)) != 0) {
    close(fd);
    shm_unlink(path);
    return nullptr;
  }
  return MapFd(fd, size);
}

void* OpenSharedMapping(const char* name, size_t size) {
  char path[256];
  ShmPath(name, path, sizeof path);
  int fd = shm_open(path, O_RDWR, 0600);
  if (fd < 0) return nullptr;
  return MapFd(fd, size);
}

void UnmapSharedMapping(void* address, size_t size) {
  if (address) munmap(address, size);
}

void RemoveSharedMapping(const char* name) {
  char path[256];
  ShmPath(name, path, sizeof path);
  shm_unlink(path);
}

void ExitProcess(int code) {
  fflush(stdout);
  exit(code);
}

bool CpuHasPopcnt() { return __builtin_cpu_supports("popcnt"); }
