// Placeholder until move generation lands.
#include "tools/probe.h"

int ProbePerft(int, char**) { return 1; }
int ProbeDivide(int, char**) { return 1; }
