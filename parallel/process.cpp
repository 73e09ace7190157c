// The process role record and the child's idle loop.
#include "parallel/process.h"

#include "platform/platform.h"

ProcessRoleRecord ProcessRole;

// Comes with the parallel search: until then a child only waits for its
// master to end.
void IdleLoop() {
  SleepMs(1);
  if (!ProcessAlive(ProcessRole.MasterPid)) ExitProgram(0);
}
