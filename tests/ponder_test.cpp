// Pondering and stopping through the real executable: a ponder search waits
// for ponderhit or stop and then answers; an untimed search that ran out of
// depths answers only on stop or ponderhit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_process.h"

namespace {

using Lines = std::vector<std::string>;

// Lines up to and including the bestmove line ("" when none came).
std::string ReadBestMove(EngineProcess& engine, Lines* before = nullptr) {
  std::string line;
  while (engine.ReadLine(line)) {
    if (line.rfind("bestmove", 0) == 0) return line;
    if (before) before->push_back(line);
  }
  return "";
}

bool HasBestMove(const Lines& lines) {
  for (const std::string& line : lines)
    if (line.rfind("bestmove", 0) == 0) return true;
  return false;
}

class Ponder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.Start());
    ASSERT_TRUE(engine_.ReadThroughBanner());
  }
  void TearDown() override {
    engine_.SendLine("quit");
    engine_.Wait();
  }
  EngineProcess engine_;
};

TEST_F(Ponder, PonderhitSwitchesToTheClockAndStopAnswers) {
  engine_.SendLine("position startpos moves e2e4");
  // Pondering with a short clock: no answer before ponderhit, however long
  // the search has run by then; afterwards the clock's limits end it.
  engine_.SendLine("go ponder wtime 100 btime 100");
  EXPECT_FALSE(HasBestMove(engine_.Sync()));
  engine_.SendLine("ponderhit");
  EXPECT_EQ(ReadBestMove(engine_).rfind("bestmove ", 0), 0u);
  EXPECT_FALSE(HasBestMove(engine_.Sync()));

  engine_.SendLine("go ponder wtime 60000 btime 60000");
  EXPECT_FALSE(HasBestMove(engine_.Sync()));
  engine_.SendLine("stop");
  Lines before;
  EXPECT_EQ(ReadBestMove(engine_, &before).rfind("bestmove ", 0), 0u);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back().rfind("info nodes ", 0), 0u);
}

TEST_F(Ponder, SearchThatRanOutOfDepthsWaits) {
  // Mate in one (a1a8 only): the untimed searches finish every depth at once and wait.
  engine_.SendLine("position fen 7k/8/6K1/8/8/8/8/R7 w - - 0 1");
  engine_.SendLine("go infinite");
  EXPECT_FALSE(HasBestMove(engine_.Sync()));
  engine_.SendLine("stop");
  EXPECT_EQ(ReadBestMove(engine_), "bestmove a1a8");
  engine_.SendLine("go ponder wtime 60000 btime 60000");
  EXPECT_FALSE(HasBestMove(engine_.Sync()));
  engine_.SendLine("ponderhit");
  EXPECT_EQ(ReadBestMove(engine_), "bestmove a1a8");
}

}  // namespace
