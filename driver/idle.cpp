// The child's top-level loop: one pass of the wait for split points to help at.
#include "driver/search.h"
#include "parallel/split.h"

void IdleLoop() { IdleLoop(false); }
