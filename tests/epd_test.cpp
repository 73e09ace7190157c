// The epd command's run over a file of positions, in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/commands.h"
#include "driver/engine.h"
#include "search/output.h"
#include "search/timeman.h"
#include "tests/board_helpers.h"
#include "tests/search_driver_helpers.h"

namespace {

class EpdTest : public EngineTest {
 protected:
  void SetUp() override { NewGame(true); }
  void TearDown() override { NewGame(true); }

  // Runs the test over a temporary file holding text.
  static std::string Run(const std::string& text, int ms) {
    FILE* file = tmpfile();
    fputs(text.c_str(), file);
    rewind(file);
    return DriverIo::Capture([&] { RunEpdTest(ms, file); });
  }
};

TEST_F(EpdTest, EmptyFile) {
  EXPECT_EQ(Run("", 10), "Empty file\n");
  EXPECT_TRUE(SearchOutput.Verbose);
}

// Lines that are no position are passed over; a position without moves (or
// one whose depths all finish in time) prints no line; no bestmove or info
// lines appear either way, and the test ends after the last line; the
// searches after it print again.
TEST_F(EpdTest, QuietPositions) {
  const std::string out = Run("not a position\n\n7k/6Q1/6K1/8/8/8/8/8 b - - 0 1 bm x;\n7k/5Q2/6K1/8/8/8/8/8 b - -", 10);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(SearchOutput.Verbose);
  EXPECT_FALSE(SearchLimits.Searching);
  EXPECT_EQ(Current, StateStack);
}

// Each position is searched until its time is up: one line each, numbered
// from 1, the depth reached, the running mean depth and the speed.
TEST_F(EpdTest, TimedPositions) {
  const std::string fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 id \"kiwipete\";",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 b - - 0 8",
  };
  std::string text;
  for (const std::string& f : fens) text += f + "\n";
  // Left over from an earlier go searchmoves: no restriction for the test.
  SearchLimits.SearchMovesGiven = true;
  SearchLimits.SearchMoveCount = 0;
  const std::string out = Run(text, 30);
  const std::vector<std::string> lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 3u) << out;
  double sum = 0;
  for (int i = 0; i < 3; i++) {
    int number = 0, depth = 0;
    long long speed = -1;
    char mean[32] = {};
    ASSERT_EQ(sscanf(lines[i].c_str(), "Position %d: %d [%31[0-9.], %lld]", &number, &depth, mean, &speed), 4)
        << lines[i];
    EXPECT_EQ(number, i + 1);
    EXPECT_GE(depth, 2);
    sum += depth;
    char expected[32];
    snprintf(expected, sizeof expected, "%f", sum / (i + 1));
    EXPECT_STREQ(mean, expected);
    EXPECT_GT(speed, 0);
  }
  EXPECT_EQ(Current, StateStack);
  EXPECT_FALSE(SearchLimits.Searching);
}

// Positions a go would answer early are searched like the others, until
// their time is up: a single reply, and a position searched before (the PV
// hash holds its result).  The test's searches answer no go: the CPUTime
// banks stay as they were and nothing waits for stop.
TEST_F(EpdTest, EveryPositionSearchesItsTime) {
  struct Case {
    const char* fen;
    const char* why;
  } cases[] = {
      {"r1bq1r1k/pp2bpQp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1B2RK1 b - - 0 8", "one legal move"},
      {"r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 b - - 0 8", "many moves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClockBanks.ClockBank = 5000;
    ClockBanks.IncrementBank = 100;
    const std::string out = Run(std::string(c.fen) + "\n" + c.fen + "\n", 30);
    const std::vector<std::string> lines = SplitLines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    for (int i = 0; i < 2; i++) {
      int number = 0, depth = 0;
      ASSERT_EQ(sscanf(lines[i].c_str(), "Position %d: %d [", &number, &depth), 2) << lines[i];
      EXPECT_EQ(number, i + 1);
      EXPECT_GE(depth, 2);
    }
    EXPECT_EQ(ClockBanks.ClockBank, 5000);
    EXPECT_EQ(ClockBanks.IncrementBank, 100);
    EXPECT_FALSE(SearchLimits.AnswerPending);
  }
}

// At most 4,000 positions are run; the mean divides by every position run,
// also those that printed no line.
TEST_F(EpdTest, StopsAfterPosition4000) {
  std::string text;
  for (int i = 1; i < 4000; i++) text += "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n";  // stalemate: no line
  text += "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
  text += "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
  const std::string out = Run(text, 20);
  const std::vector<std::string> lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 1u) << out;
  int number = 0, depth = 0;
  char mean[32] = {};
  ASSERT_EQ(sscanf(lines[0].c_str(), "Position %d: %d [%31[0-9.],", &number, &depth, mean), 3) << lines[0];
  EXPECT_EQ(number, 4000);
  char expected[32];
  snprintf(expected, sizeof expected, "%f", depth / 4000.0);
  EXPECT_STREQ(mean, expected);
}

}  // namespace
