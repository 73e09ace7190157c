// Names and processes for the tests of the platform layer (both systems).
#pragma once
#include <string>

#include "platform/platform.h"

// "VESK_<kind>_<pid><suffix>", the form of every shared object's name.
inline std::string Name(const char* kind, int pid, const char* suffix = "") {
  return "VESK_" + std::string(kind) + "_" + std::to_string(pid) + suffix;
}

// A shared mapping of that name can be opened.
inline bool Exists(const std::string& name) {
  void* p = OpenSharedMapping(name.c_str(), 1);
  if (p) UnmapSharedMapping(p, 1);
  return p != nullptr;
}

// A process id that is not in use.
inline int DeadPid() {
  for (int pid = 4000000;; pid++)
    if (!ProcessAlive(pid)) return pid;
}
