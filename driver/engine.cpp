#include "driver/engine.h"

#include <cstdio>

#include "core/tables.h"
#include "platform/platform.h"

EngineStateRecord EngineState;

void ProcessStartup(int, char**) {
  InitTables(true, OwnProcessId());
  printf("Vesk V375 x64\n");
  ExitProcess(0);
}
