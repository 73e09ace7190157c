// The entry point: "vesk bench [depth]" runs the search benchmark in this one
// process and exits; anything else starts the engine.
#include <cstring>

#include "core/text.h"
#include "driver/bench.h"
#include "driver/engine.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "bench") == 0)
    ExitProgram(RunBench(argc > 2 ? ParseDecimal(argv[2]) : BenchDefaultPlies));
  ProcessStartup(argc, argv);
}
