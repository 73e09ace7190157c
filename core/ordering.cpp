#include "core/ordering.h"

i16 Gain[16][4096];
u16 History[16][64];

void ClearHistory() {
  for (auto& row : History)
    for (u16& h : row) h = 1;
}

namespace {
// History entries are divisors: valid from program start, before the first new game.
struct HistoryStart {
  HistoryStart() { ClearHistory(); }
} historyStart;
}  // namespace
