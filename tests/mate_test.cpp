// The mate check of instant answers: the true distance from the position
// itself, 0 when no mate is shown within the plies or the node budget, and a
// mate claim it cannot prove brought into the centipawn range.
#include <gtest/gtest.h>

#include "board_helpers.h"
#include "core/board.h"
#include "search/mate.h"
#include "search/search.h"

namespace {

class MateCheck : public EngineTest {};

TEST_F(MateCheck, DistanceFromThePositionItself) {
  const struct {
    const char* fen;
    int plies;
    long long budget;
    int proven;  // 0: nothing shown
  } cases[] = {
      {"7k/8/6K1/8/8/8/8/R7 w - - 0 1", 6, 100000, MateValue - 1},         // mate in 1
      {"7k/8/8/6K1/8/8/8/1R6 w - - 0 1", 6, 1000000, MateValue - 3},       // mate in 2
      {"8/8/2k1p3/1pP1P1p1/p7/P4npp/7r/3R2K1 w - - 6 69", 6, 100000, -MateValue + 2},  // mated in 1
      {"8/8/2k1p3/1pP1P1p1/p2n4/P5pp/7r/3R3K w - - 4 68", 6, 100000, -MateValue + 4},  // mated in 2
      // Not within the plies, not within the budget, or no mate at all.
      {"7k/8/8/6K1/8/8/8/1R6 w - - 0 1", 2, 1000000, 0},
      {"7k/8/8/6K1/8/8/8/1R6 w - - 0 1", 6, 50, 0},
      {"7k/8/6QK/8/8/8/8/8 b - - 0 1", 6, 100000, 0},                      // stalemated
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 1000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(LoadFen(c.fen));
    const std::string before = CurrentFen();
    EXPECT_EQ(ProveMate(c.plies, c.budget), c.proven);
    EXPECT_EQ(CurrentFen(), before);
    EXPECT_EQ(Ply(), 0);
  }
}

TEST_F(MateCheck, VouchedScores) {
  // The tables' mate in 3 of a position that mates in 1 is a mate in 1 here.
  ASSERT_TRUE(LoadFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1"));
  EXPECT_EQ(VouchedScore(MateValue - 5, 100000), MateValue - 1);
  EXPECT_EQ(VouchedScore(123, 100000), 123);
  // A mate it cannot show within the budget is no longer shown as a mate.
  ASSERT_TRUE(LoadFen("7k/8/8/6K1/8/8/8/1R6 w - - 0 1"));
  EXPECT_EQ(VouchedScore(MateValue - 3, 50), MateThreshold);
  EXPECT_EQ(VouchedScore(-MateValue + 8, 50), -MateThreshold);
  EXPECT_FALSE(IsMateScore(MateThreshold));
}

}  // namespace
