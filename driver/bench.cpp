// The search benchmark shared by "vesk bench" and vesk-bench-search.
#include "driver/bench.h"

#include <chrono>
#include <cstdio>

#include "core/board.h"
#include "driver/engine.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"

const char* const BenchPositions[] = {
#include "bench_positions.inc"
};
// Must be computed here, where the array's size is known; the header declares it without bounds.
const int BenchPositionCount = int(sizeof BenchPositions / sizeof BenchPositions[0]);

i64 BenchSearch(const char* fen, int plies) {
  NewGame(true);
  SearchOutput.Verbose = false;
  SearchOutput.InputIsConsole = false;
  if (!ReadFenForSearch(fen)) return -1;
  // Full-window iterations of 1, 2, ... plies; no input poll, since nothing
  // waits on standard input, and no answer.
  SearchLimitsRecord limits;
  limits.DepthLimit = 2 * plies + 2;
  limits.FixedIterations = true;
  limits.PollInput = false;
  limits.AnswersGo = false;
  RunSearch(limits, TickCount());
  // Signed, so that -1 can stand for an unreadable FEN.
  return i64(Nodes);
}

int RunBench(int plies) {
  if (plies < 1) plies = 1;
  if (plies > MaxBenchPlies) plies = MaxBenchPlies;
  // Runs before the clock starts, so setup does not lower the reported speed.
  InitStandalone();
  u64 total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < BenchPositionCount; i++) {
    const i64 nodes = BenchSearch(BenchPositions[i], plies);
    // An unreadable position prints no line and adds nothing to the total; later positions keep
    // their numbers.
    if (nodes < 0) continue;
    printf("position %2d: %10lld nodes\n", i + 1, (long long)nodes);
    total += u64(nodes);
  }
  // The steady clock is unaffected by changes to the system time.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("Nodes searched  : %llu\n", (unsigned long long)total);
  // Reports 0 instead of dividing by zero when no time was measured.
  printf("Nodes/second    : %llu\n", (unsigned long long)(seconds > 0 ? total / seconds : 0));
  fflush(stdout);
  return 0;
}
