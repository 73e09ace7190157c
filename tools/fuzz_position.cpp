// libFuzzer target: arbitrary text as a FEN and as the tail of position
// commands (with and without a FEN), the way a GUI's line reaches the engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fen.h"
#include "driver/commands.h"
#include "driver/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (InitStandalone(), true);
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == 0 || c == '\n') c = ' ';  // the command loop hands over one line without zeros
  ReadFen(text.c_str());
  PositionCommand(("position fen " + text).c_str());
  PositionCommand(("position startpos moves " + text).c_str());
  return 0;
}
