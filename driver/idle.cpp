// The child's idle loop.  The real one comes with the parallel search.
#include "driver/engine.h"
#include "driver/search.h"
#include "platform/platform.h"

// Comes with the parallel search: until then a child only waits for its
// master to end.
void IdleLoop() {
  SleepMs(1);
  if (!ProcessAlive(EngineState.MasterPid)) ExitProgram(0);
}
