// Search benchmark and signature: every bench position (or every position of
// an EPD file) is searched in one process, each from a new game, by
// full-window root searches of depth 1, 2, ... N plies: the searches of
// "vesk bench".  The total node count is the signature: a change that should
// not alter the search must not alter it.  Also prints nodes per second.
// Usage: vesk-bench-search [file, default the built-in bench positions] [plies, default 9]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/bench.h"
#include "driver/engine.h"

int main(int argc, char** argv) {
  const int plies = argc > 2 ? atoi(argv[2]) : BenchDefaultPlies;
  std::vector<std::string> fens;
  if (argc > 1) {
    FILE* file = fopen(argv[1], "r");
    if (!file) {
      fprintf(stderr, "cannot open %s\n", argv[1]);
      return 1;
    }
    char line[4096];
    while (fgets(line, sizeof line, file)) fens.push_back(line);
    fclose(file);
  } else {
    for (int i = 0; i < BenchPositionCount; i++) fens.push_back(BenchPositions[i]);
  }
  InitStandalone();
  u64 total = 0;
  int positions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& fen : fens) {
    const i64 nodes = BenchSearch(fen.c_str(), plies);
    if (nodes < 0) continue;
    positions++;
    printf("position %2d: %10lld nodes\n", positions, (long long)nodes);
    total += u64(nodes);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("Bench: %llu nodes, %d positions, depth %d, %.2f s, %.0f nodes/s\n",
         (unsigned long long)total, positions, plies, seconds, seconds > 0 ? total / seconds : 0.0);
  return 0;
}
