// Make/unmake throughput: every legal move of every position of perft.epd,
// made and unmade many times.  Usage: vesk-bench-makemove [perft.epd] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/fen.h"
#include "driver/engine.h"
#include "tools/legal_moves.h"

int main(int argc, char** argv) {
  InitStandalone();
  const char* path = argc > 1 ? argv[1] : "tests/data/perft.epd";
  const int rounds = argc > 2 ? atoi(argv[2]) : 2000;
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> fens;
  while (std::getline(in, line)) fens.push_back(line.substr(0, line.find(';')));
  // A file that cannot be opened yields no lines either, so it ends here too.
  if (fens.empty()) {
    fprintf(stderr, "no positions in %s\n", path);
    return 1;
  }
  long long made = 0;
  double seconds = 0;
  std::vector<int> moves;
  for (const std::string& fen : fens) {
    if (!ReadFen(fen.c_str())) continue;
    LegalMoves(moves);
    // The clock starts after the FEN is read and its moves are listed, so neither counts towards
    // the time.
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
      for (int m : moves) {
        // Each pair has to leave the board as it was, because the next move in the list was
        // generated for this same position.
        MakeMove(m);
        UnmakeMove(m);
      }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With 20 legal moves and 2000 rounds this adds 40000 pairs.
    made += (long long)moves.size() * rounds;
  }
  printf("%lld make/unmake pairs in %.3f s: %.1f M pairs/s, %.1f ns per pair\n", made, seconds,
         made / seconds / 1e6, seconds * 1e9 / made);
  return 0;
}
