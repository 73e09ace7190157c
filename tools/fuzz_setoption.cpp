// libFuzzer target: arbitrary setoption lines (a restart request is the
// handler's normal way out and is caught here).
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/engine.h"
#include "driver/uci.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (InitStandalone(), true);
  (void)ready;
  std::string line = "setoption " + std::string(reinterpret_cast<const char*>(data), size);
  for (char& c : line)
    if (c == 0 || c == '\n') c = ' ';
  try {
    SetOptionCommand(line.c_str());
  } catch (const RestartRequest&) {
  }
  return 0;
}
