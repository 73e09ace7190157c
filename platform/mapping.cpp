// The engine's named mappings on top of either backend: one way to name them,
// create or open them, and fail.
#include <cstdio>

#include "platform/platform.h"

void EngineObjectName(char* name, size_t size, const char* kind, int pid) {
  snprintf(name, size, "VESK_%s_%d", kind, pid);
}

void* CreateOrOpenMapping(const char* kind, int pid, size_t size, bool create, const char* purpose,
                          bool largePages, bool* gotLargePages) {
  char name[64];
  EngineObjectName(name, sizeof name, kind, pid);
  void* view = create ? CreateSharedMapping(name, size, largePages, gotLargePages)
                      : OpenSharedMapping(name, size);
  if (!view && purpose) {
    fprintf(stderr, "cannot %s the %s mapping %s\n", create ? "create" : "open", purpose, name);
    ExitProgram(1);
  }
  return view;
}
