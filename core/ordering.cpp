#include "core/ordering.h"

#include <algorithm>

i16 Gain[16][4096];
u16 OwnHistory[16][64];
u16 (*History)[64] = OwnHistory;

void ClearHistory() {
  std::fill_n(&History[0][0], 16 * 64, u16(1));
}

namespace {
// History entries are divisors: valid from program start, before the first new game.
struct HistoryStart {
  HistoryStart() { ClearHistory(); }
} historyStart;
}  // namespace
