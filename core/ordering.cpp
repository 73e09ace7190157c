#include "core/ordering.h"

i16 Gain[16][4096];
u16 OwnHistory[16][64];
u16 (*History)[64] = OwnHistory;

void ClearHistory() {
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 64; j++) History[i][j] = 1;
}

namespace {
// History entries are divisors: valid from program start, before the first new game.
struct HistoryStart {
  HistoryStart() { ClearHistory(); }
} historyStart;
}  // namespace
