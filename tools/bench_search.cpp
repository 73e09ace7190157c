// Search benchmark and signature: from a new game, every position of an EPD
// file is searched in one process by full-window root searches of depth 1, 2,
// ... N plies.  The total node count is the signature: a change that should
// not alter the search must not alter it.  Also prints nodes per second.
// Usage: vesk-bench-search [file, default tests/data/bench.epd] [plies, default 9]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timeman.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "tests/data/bench.epd";
  const int plies = argc > 2 ? atoi(argv[2]) : 9;
  FILE* file = fopen(path, "r");
  if (!file) {
    fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  InitStandalone();
  NewGame(true);
  SearchOutput.Verbose = false;
  SearchOutput.InputIsConsole = false;
  SearchLimits.SearchMovesGiven = false;
  u64 total = 0;
  int positions = 0;
  char line[4096];
  const auto start = std::chrono::steady_clock::now();
  while (fgets(line, sizeof line, file)) {
    if (!ReadFenForSearch(line)) continue;
    positions++;
    Nodes = 0;
    LastPollNodes = i64(1) << 62;  // no input poll: nothing waits on standard input
    Evaluate();
    BuildRootMoves();
    RootStats.PrevScore = -MateValue;
    for (int depth = 2; depth <= 2 * plies && RootMoveCount > 0; depth += 2) {
      for (int i = 1; i < StackSize; i++) memset(&StateStack[i], 0, sizeof(PlyState));
      RootStats.PrevScore = RootSearch(-MateValue, MateValue, depth);
    }
    printf("position %2d: %10llu nodes\n", positions, (unsigned long long)Nodes);
    total += Nodes;
  }
  fclose(file);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("Bench: %llu nodes, %d positions, depth %d, %.2f s, %.0f nodes/s\n",
         (unsigned long long)total, positions, plies, seconds, seconds > 0 ? total / seconds : 0.0);
  return 0;
}
