// A whole game against itself on a clock, driven through the engine's pipes
// as a GUI does: go with both clocks and increments, every answer checked
// against the position here, the move played back through position ...
// moves, and the time each move took taken off the mover's clock.  The clock
// (4 s + 40 ms) keeps a reserve that the scheduling delays of a busy machine
// do not eat, for a game of some ten seconds.
//
// Two views of each move's time are checked.  The engine's own (the time of
// its closing info line, from reading go to answering) never passes the clock
// it was given: that is its time management.  The time measured here also
// holds the pipes and the wake-up of both processes, which a loaded machine
// can stretch; like the match tool and GUIs, it is allowed a margin past the
// clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/makemove.h"
#include "tests/board_helpers.h"
#include "tests/engine_process.h"

namespace {

constexpr int GameMoves = 60;      // full moves: 120 plies unless the game ends first
constexpr long long StartMs = 4000, IncrementMs = 40;
constexpr long long MarginMs = 100;  // past the clock, as the match tool allows

struct GameResult {
  int plies = 0;
  bool ended = false;            // mate or stalemate on the board
  long long longestMs = 0;       // the longest think, as measured here
  long long leastClockMs = StartMs;  // the lowest clock left after a move
};

}  // namespace

TEST(EngineGame, SixtyMovesOnTheClockWithLegalMovesOnly) {
  InitStandalone();
  EngineProcess engine;
  ASSERT_TRUE(engine.Start());
  std::string line;
  ASSERT_TRUE(engine.ReadThroughBanner());
  // Two processes (the harness's count, said again here since the game
  // depends on it): the game is played with the parallel search.
  EXPECT_EQ(engine.Ask("setoption name Threads value 2"), std::vector<std::string>{});
  EXPECT_EQ(engine.Ask("ucinewgame"), std::vector<std::string>{});

  long long clock[2] = {StartMs, StartMs};  // White, Black
  std::string moves;
  std::string fen = StartFen;
  GameResult r;
  for (; r.plies < 2 * GameMoves; r.plies++) {
    ASSERT_TRUE(LoadFen(fen));
    int legal[256];
    const int count = LegalMoves(legal);
    if (count == 0) {
      r.ended = true;
      break;
    }
    const int side = Current->turn == White ? 0 : 1;
    engine.SendLine("position startpos" + (moves.empty() ? "" : " moves" + moves));
    char go[160];
    snprintf(go, sizeof go, "go wtime %lld btime %lld winc %lld binc %lld", clock[0], clock[1], IncrementMs,
             IncrementMs);
    const auto start = std::chrono::steady_clock::now();
    engine.SendLine(go);
    std::string best;
    long long engineMs = -1;  // the time field of the last info line
    while (best.empty() && engine.ReadLine(line)) {
      if (line.rfind("bestmove ", 0) == 0) best = line.substr(9, line.find(' ', 9) - 9);
      const size_t time = line.find(" time ");
      if (line.rfind("info ", 0) == 0 && time != std::string::npos) engineMs = atoll(line.c_str() + time + 6);
    }
    const long long used = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(best.empty()) << "no answer at ply " << r.plies;
    ASSERT_GE(engineMs, 0) << "no time field before the answer at ply " << r.plies;
    ASSERT_LE(engineMs, clock[side]) << "over its time at ply " << r.plies << " (" << best << ")";
    ASSERT_LE(used, clock[side] + MarginMs) << "answer came late at ply " << r.plies << " (" << best
                                            << ", the engine's own time " << engineMs << " ms)";
    clock[side] = (used < clock[side] ? clock[side] - used : 0) + IncrementMs;
    r.longestMs = used > r.longestMs ? used : r.longestMs;
    r.leastClockMs = clock[side] < r.leastClockMs ? clock[side] : r.leastClockMs;
    const int move = StringToMove(best.c_str());
    bool found = false;
    for (int i = 0; i < count && !found; i++) found = legal[i] == move && move != 0;
    ASSERT_TRUE(found) << "illegal move " << best << " at ply " << r.plies << " in " << fen;
    MakeMove(move);
    fen = CurrentFen();
    moves += " " + best;
  }
  printf("game: %d plies%s, longest move %lld ms, least clock left %lld ms\n", r.plies,
         r.ended ? " (ended on the board)" : "", r.longestMs, r.leastClockMs);
  EXPECT_TRUE(r.ended || r.plies == 2 * GameMoves);
  engine.SendLine("quit");
  EXPECT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
}
