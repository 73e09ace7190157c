#include "driver/engine.h"

#include <cstdio>

#include "core/tables.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "platform/platform.h"

EngineStateRecord EngineState;

void InitStandalone() {
  EngineState.HasPopcnt = CpuHasPopcnt();
  EngineState.OwnPid = u32(OwnProcessId());
  EngineState.MasterPid = int(EngineState.OwnPid);
  InitTables(true, EngineState.MasterPid);
  InitMaterialTable(true, EngineState.MasterPid);
  InitPST();
  NewGame(true);
}

void NewGame(bool) {}

void ProcessStartup(int, char**) {
  InitStandalone();
  printf("Vesk V375 x64\n");
  ExitProcess(0);
}
