// Perft speed through the staged picker and the legality filter on a few
// positions: first with the evaluation at every inner node (as the search
// generates), then with the plain attack maps instead, which leaves the cost
// of generation, picking and make/unmake.
// Usage: vesk-bench-perft [depth adjustment, e.g. -1 or 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "search/perft.h"

int main(int argc, char** argv) {
  InitStandalone();
  const int adjust = argc > 1 ? atoi(argv[1]) : 0;
  struct Position {
    const char* name;
    const char* fen;
    int depth;
  };
  const Position positions[] = {
      {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
      {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
      {"endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6},
      {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4},
      {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4},
  };
  for (int plain = 0; plain < 2; plain++) {
    printf(plain ? "plain attack maps:\n" : "with the evaluation:\n");
    const PerftPrepare prepare = plain ? FillAttackMaps : PerftEvaluate;
    u64 total = 0, nodes = 0;
    double seconds = 0;
    for (const Position& p : positions) {
      if (!ReadFen(p.fen)) return 1;
      const int depth = p.depth + adjust < 1 ? 1 : p.depth + adjust;
      const u64 before = Nodes;
      const auto start = std::chrono::steady_clock::now();
      const u64 leaves = Perft(depth, prepare).leaves;
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const u64 made = Nodes - before;
      printf("%-10s depth %d: %12llu leaves, %10llu moves made, %7.3f s, %6.1f M leaves/s, %5.1f M moves/s\n",
             p.name, depth, (unsigned long long)leaves, (unsigned long long)made, s, leaves / s / 1e6,
             made / s / 1e6);
      total += leaves;
      nodes += made;
      seconds += s;
    }
    printf("total: %llu leaves in %.3f s: %.1f M leaves/s (%.1f M moves made/s)\n", (unsigned long long)total,
           seconds, total / seconds / 1e6, nodes / seconds / 1e6);
  }
  return 0;
}
