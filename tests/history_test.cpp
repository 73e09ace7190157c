/*
 * Checks how a quiet cutoff updates killer moves and the history table. Each table entry packs
 * cutoffs in its high byte and tries in its low byte, and the score is the cutoff part divided by
 * the tries. The fixture starts from the initial position with a cleared table, the picker hands
 * out moves up to the cutoff move, and the update then reads the picker's stage from Current to
 * decide whether earlier quiet moves also get a try.
 */
#include "search/history.h"

#include <gtest/gtest.h>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "tests/board_helpers.h"

namespace {

TEST(HistoryBump, Arithmetic) {
  struct Case {
    u16 entry;
    int add;
    u16 expected;
  };
  const Case cases[] = {
      {0x0001, 0x101, 0x0102},  // fresh entry after one cutoff: score 128
      {0x7fff, 1, 0x3f80},      // full tries byte halves first
      {0x00ff, 0x101, 0x0180}, {0xffff, 0x101, 0x8080}, {0x0203, 1, 0x0204},
  };
  for (const Case& c : cases) EXPECT_EQ(Bump(c.entry, c.add), c.expected) << std::hex << c.entry;
  EXPECT_EQ(HistoryScore(0x0102), 128);
  EXPECT_EQ(HistoryScore(0x3f80), 0x3f00 / 0x80);
}

class HistoryUpdate : public EngineTest {
 protected:
  void SetUp() override {
    ClearHistory();
    SetUpPosition(StartFen);
    Current->killer[0] = Current->killer[1] = 0;
  }
  // Runs the picker until it hands out the move m.
  static void PickUntil(int m) {
    // The picker keeps its place in Current, so a second call carries on after the move found by
    // the first. A zero move means it has run out.
    while (int n = NextMove())
      if (n == m) return;
    FAIL() << "not handed out";
  }
};

TEST_F(HistoryUpdate, KillersShift) {
  const int a = M("g1f3"), b = M("e2e4");
  UpdateQuietCutoff(a, 0, false, false);
  EXPECT_EQ(Current->killer[0], a);
  EXPECT_EQ(Current->killer[1], 0);
  UpdateQuietCutoff(b, 0, false, false);
  EXPECT_EQ(Current->killer[0], b);
  EXPECT_EQ(Current->killer[1], a);
  // The same move again leaves both killers as they are.
  UpdateQuietCutoff(b, 0, false, false);
  EXPECT_EQ(Current->killer[0], b);
  EXPECT_EQ(Current->killer[1], a);
  // A cleared entry is 1, so two cutoffs at 0x101 each give 0x0203; the repeat counts here
  // although the killers stay put.
  EXPECT_EQ(History[WhitePawn][Sq("e4")], 0x0203);
}

TEST_F(HistoryUpdate, NoKillerNodeBumpsHistoryOnly) {
  const int a = M("g1f3");
  UpdateQuietCutoff(a, 0, true, false);
  EXPECT_EQ(Current->killer[0], 0);
  EXPECT_EQ(History[WhiteKnight][Sq("f3")], 0x0102);
}

TEST_F(HistoryUpdate, QuietMovesTakenBeforeTheCutoffGetATry) {
  Current->stage = StageGenCaptures;
  Current->search_flags = PickQuietsUnsorted;  // generation order: a2a4, a2a3, b2b4, ...
  const int cut = M("b2b4");
  PickUntil(cut);
  ASSERT_EQ(Current->stage, StageQuiets);
  UpdateQuietCutoff(cut, 0, false, false);
  EXPECT_EQ(History[WhitePawn][Sq("a4")], 2);
  EXPECT_EQ(History[WhitePawn][Sq("a3")], 2);
  EXPECT_EQ(History[WhitePawn][Sq("b4")], 0x0102);
  // b2b3 comes after the cutoff move in generation order, so it keeps its cleared value.
  EXPECT_EQ(History[WhitePawn][Sq("b3")], 1);
}

TEST_F(HistoryUpdate, NoTriesOutsideTheQuietStageForHashMovesOrSplitOwners) {
  // A killer cutoff: the quiet stage has not started.
  Current->stage = StageGenCaptures;
  Current->search_flags = PickQuietsUnsorted;
  Current->killer[0] = u16(M("b2b4"));
  PickUntil(M("b2b4"));
  EXPECT_EQ(Current->stage, StageSecondKiller);
  UpdateQuietCutoff(M("b2b4"), 0, false, false);
  EXPECT_EQ(History[WhitePawn][Sq("b4")], 0x0102);

  // The hash move, and a split-point owner, give no tries either.
  for (int variant = 0; variant < 2; variant++) {
    // Start afresh, or the bump from the previous run would add to b4.
    ClearHistory();
    SetUpPosition(StartFen);
    Current->killer[0] = Current->killer[1] = 0;
    Current->stage = StageGenCaptures;
    Current->search_flags = PickQuietsUnsorted;
    PickUntil(M("b2b4"));
    // Variant 0 passes the cutoff move as the hash move; variant 1 sets the split-owner flag.
    // Either way a2a4 stays at 1 although it was handed out first.
    UpdateQuietCutoff(M("b2b4"), variant == 0 ? M("b2b4") : 0, false, variant == 1);
    EXPECT_EQ(History[WhitePawn][Sq("a4")], 1);
    EXPECT_EQ(History[WhitePawn][Sq("b4")], 0x0102);
  }
}

TEST_F(HistoryUpdate, SkippedKillersInTheQuietStageGetATry) {
  Current->stage = StageGenCaptures;
  Current->search_flags = PickQuietsUnsorted;
  Current->killer[0] = u16(M("a2a3"));
  PickUntil(M("a2a3"));  // killer stage
  PickUntil(M("b2b3"));  // quiet stage: a2a4, (a2a3 skipped), b2b4, b2b3
  UpdateQuietCutoff(M("b2b3"), 0, false, false);
  EXPECT_EQ(History[WhitePawn][Sq("a3")], 2);
  EXPECT_EQ(History[WhitePawn][Sq("a4")], 2);
  EXPECT_EQ(History[WhitePawn][Sq("b4")], 2);
  EXPECT_EQ(History[WhitePawn][Sq("b3")], 0x0102);
}

}  // namespace
