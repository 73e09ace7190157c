// Placeholder until the search output lands.
#include <cstdio>

#include "core/attacks.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "driver/search.h"
#include "eval/evaluate.h"
#include "platform/platform.h"

// Comes with the search output: the ponder move is still missing.
void ReportBestMove() {
  EngineStateRecord& e = EngineState;
  i64 used = i64(u32(TickCount() - u32(e.StartTick)));
  i64 bank = i64(e.ClockBank) + e.IncrementBank - used;
  e.ClockBank = i32(bank > e.IncrementBank ? bank : e.IncrementBank);
  if (!e.Verbose) return;
  printf("info nodes %lld score cp %d\n", (long long)Nodes, e.BestScore);
  if (e.BestMove != 0) {
    char text[8];
    MoveToString(e.BestMove, text);
    printf("bestmove %s\n", text);
  }
  fflush(stdout);
}
