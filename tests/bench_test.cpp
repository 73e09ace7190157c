// The benchmark's searches, in-process: each from a new game, to a fixed
// depth, without output or input polls.
#include <gtest/gtest.h>

#include <string>

#include "driver/bench.h"
#include "driver/engine.h"
#include "search/timeman.h"
#include "tests/board_helpers.h"
#include "tests/search_driver_helpers.h"

namespace {

class BenchTest : public EngineTest {
 protected:
  void TearDown() override { NewGame(true); }
};

// A search counts the same nodes on every run and prints nothing; a command
// waiting on standard input stays unread (an input poll would answer it),
// and no go is left waiting for its answer.  A position without moves
// searches no node, a FEN that cannot be read none either.
TEST_F(BenchTest, SearchesAreSilentAndRepeatable) {
  struct Case {
    const char* fen;
    int plies;
    bool searches;  // false: the count is exactly nodes
    i64 nodes;
  } cases[] = {
      {BenchPositions[0], 8, true, 0},
      {"r1bq1r1k/pp2bpQp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1B2RK1 b - - 0 8", 9, true, 0},  // one reply
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, false, 0},                                      // stalemate
      {"not a position", 3, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    i64 first = 0, second = 0;
    const std::string out = DriverIo::Capture(
        [&] {
          first = BenchSearch(c.fen, c.plies);
          second = BenchSearch(c.fen, c.plies);
        },
        "isready\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(first, second);
    if (c.searches)
      EXPECT_GT(first, 20000);  // past the first input poll a search would make
    else
      EXPECT_EQ(first, c.nodes);
    EXPECT_FALSE(SearchLimits.AnswerPending);
    EXPECT_FALSE(SearchLimits.Searching);
  }
}

}  // namespace
