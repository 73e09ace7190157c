// Placeholder until the EPD test lands.
#include <cstdio>

#include "driver/search.h"

void RunEpdTest(int, FILE* file) { fclose(file); }
