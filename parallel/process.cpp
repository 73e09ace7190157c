// The process role record and the child's top-level loop.
#include "parallel/process.h"

#include "parallel/split.h"

ProcessRoleRecord ProcessRole;

// One pass of a child's wait for split points to help at.
void IdleLoop() { IdleLoop(false); }
