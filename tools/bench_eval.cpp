// Evaluation speed: evaluates every position of random play-outs from the
// opening file, once per population-count build, and prints evaluations per
// second.  The play-outs are replayed move by move, so the pawn hash sees the
// positions in game order; the time of replaying alone is subtracted.
//   vesk-bench-eval [openings.epd, default tests/data/openings.epd] [play-outs per opening, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "tools/legal_moves.h"

namespace {

struct Game {
  std::string fen;
  std::vector<int> moves;
};

// Replays every game; with evaluate set, evaluates each position reached
// (the evaluation block cleared first so that the work is done).  Returns
// the seconds taken and adds the evaluations to *count.
template <bool Hw, bool DoEval> double Replay(const std::vector<Game>& games, int repeat, long long* count,
                                              long long* checksum) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; r++)
    for (const Game& g : games) {
      ReadFen(g.fen.c_str());
      for (int move : g.moves) {
        // With the prefetches of the search's moves.
        ForColour(Current->turn, [&]<int Us>() { MakeSearchMove<Us>(move); });
        if (DoEval) {
          Current->eval_key = 0;
          EvaluateWith<Hw>();
          *checksum += Current->score;
          ++*count;
        } else {
          *checksum += Current->material & 1;
        }
      }
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several rounds, each one pass over the play-outs starting with an
// empty pawn hash.
template <bool Hw> void Measure(const char* name, const char* set, const std::vector<Game>& games) {
  const int repeat = 1;
  long long count = 0, checksum = 0, dummy = 0;
  double base = 1e30, total = 1e30;
  for (int round = 0; round < 9; round++) {
    count = 0;
    memset(PawnHash, 0, sizeof PawnHash);
    const double b = Replay<Hw, false>(games, repeat, &dummy, &dummy);
    const double t = Replay<Hw, true>(games, repeat, &count, &checksum);
    base = std::min(base, b);
    total = std::min(total, t);
  }
  const double evalTime = total - base > 0 ? total - base : total;
  printf("%s popcount, %s: %lld evaluations in %.3f s (replay alone %.3f s): %.0f evals/s (checksum %lld)\n", name,
         set, count, evalTime, base, count / evalTime, checksum % 1000003);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "tests/data/openings.epd";
  const int perOpening = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  InitStandalone();

  std::vector<std::string> openings;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) openings.push_back(line);
  if (openings.empty()) {
    fprintf(stderr, "no positions in %s\n", path.c_str());
    return 1;
  }

  std::vector<Game> games;
  long long positions = 0;
  u64 seed = 0x2545f4914f6cdd1dULL;
  int moves[256];
  for (int round = 0; round < perOpening; round++)
    for (const std::string& fen : openings) {
      if (!ReadFen(fen.c_str())) continue;
      Game g{fen, {}};
      while (Ply() < StackSize - 2) {
        const int n = LegalMoves(moves);
        if (n == 0) break;
        const int move = moves[NextRandom(seed) % u64(n)];
        g.moves.push_back(move);
        MakeMove(move);
      }
      positions += (long long)g.moves.size();
      games.push_back(std::move(g));
    }
  printf("%zu play-outs, %lld positions\n", games.size(), positions);

  // The first 24 plies of each play-out: positions still full of pieces.
  std::vector<Game> early = games;
  for (Game& g : early)
    if (g.moves.size() > 24) g.moves.resize(24);

  for (int i = 0; i < 2; i++) {
    const std::vector<Game>& set = i ? early : games;
    const char* name = i ? "first 24 plies" : "whole play-outs";
    Measure<false>("software", name, set);
    if (HasPopcnt)
      Measure<true>("hardware", name, set);
    else
      printf("hardware popcount: not supported by this processor\n");
  }
  return 0;
}
