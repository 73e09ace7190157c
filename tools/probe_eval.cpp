// Placeholder until the evaluation lands.
#include "tools/probe.h"

int ProbeEval(int, char**) { return 1; }
int ProbeFlip(int, char**) { return 1; }
