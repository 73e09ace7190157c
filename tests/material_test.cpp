// Material table: complete entries of known endings, the scale rules, the
// index arithmetic, colour symmetry of the whole table and the shared mapping.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/board.h"
#include "driver/engine.h"
#include "parallel/process.h"
#include "eval/material.h"
#include "tests/board_helpers.h"

namespace {

struct Counts {
  int wq, bq, wr, br, wlb, blb, wdb, bdb, wn, bn, wp, bp;
};

int IndexOf(const Counts& c) {
  return c.wq * MaterialWeight[WhiteQueen] + c.bq * MaterialWeight[BlackQueen] +
         c.wr * MaterialWeight[WhiteRook] + c.br * MaterialWeight[BlackRook] +
         c.wlb * MaterialWeight[WhiteLight] + c.blb * MaterialWeight[BlackLight] +
         c.wdb * MaterialWeight[WhiteDark] + c.bdb * MaterialWeight[BlackDark] +
         c.wn * MaterialWeight[WhiteKnight] + c.bn * MaterialWeight[BlackKnight] +
         c.wp * MaterialWeight[WhitePawn] + c.bp * MaterialWeight[BlackPawn];
}

u32 Entry(const Counts& c) {
  return ComputeMaterialEntry(c.wq, c.bq, c.wr, c.br, c.wlb, c.blb, c.wdb, c.bdb, c.wn, c.bn, c.wp, c.bp);
}

// Colours exchanged and the board mirrored: a white light-square bishop
// becomes a black bishop on a dark square.
Counts Flipped(const Counts& c) {
  return {c.bq, c.wq, c.br, c.wr, c.bdb, c.wdb, c.blb, c.wlb, c.bn, c.wn, c.bp, c.wp};
}

class MaterialTableTest : public EngineTest {};

struct EntryCase {
  const char* name;
  Counts counts;
  int score, whiteScale, blackScale, phase;
  bool whiteLone, blackLone;
};

const EntryCase EntryCases[] = {
    //                      wq bq wr br wl bl wd bd wn bn wp bp
    {"initial", {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 8, 8}, 0, 15, 15, 32, false, false},
    {"bare kings", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, true, true},
    {"KR v K", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 591, 15, 0, 3, false, true},
    {"KRP v KR", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}, 82, 11, 10, 6, false, false},
    {"KBB v KN", {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0}, 441, 10, 0, 3, false, false},
    {"KP v K", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 250, 13, 0, 0, true, true},
    // Two knights convert nothing against a bare king...
    {"KNN v K", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 645, 0, 0, 2, false, true},
    // ...but keep scale 10 and 3/15 of their material score against pawns.
    {"KNN v KPP", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2}, 402 * 3 / 15, 10, 15, 2, false, true},
    // A lone minor without pawns cannot win, against pawns or not.
    {"KN v K", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 326 / 15, 0, 0, 1, false, true},
    {"KB v KPP", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2}, 109 / 15, 0, 15, 1, true, true},
    // Knight and bishop, or the pair, mate a bare king.
    {"KBN v K", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 673, 15, 0, 2, false, true},
    {"KBB v K", {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}, 775, 15, 0, 2, false, true},
    // Opposite bishops: at most 7, at most 5 when at most a pawn up.
    {"KBPP v KB opp", {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 1}, 121, 5, 5, 2, true, true},
    {"KBPPP v KB opp", {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 3, 0}, 363, 7, 0, 2, true, true},
    {"KBPP v KB same", {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 1}, 121, 15, 13, 2, true, true},
    // Rook endings: scales at most 11.
    {"KRPPP v KRPP", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 3, 2}, 112, 11, 11, 6, false, false},
    {"KR v KRP", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1}, -82, 10, 11, 6, false, false},
    // Queen endings: at most 13; a queen against a minor keeps 15.
    {"KQPP v KQP", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1}, 105, 13, 13, 12, false, false},
    {"KQ v KN", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 736, 15, 0, 7, false, false},
    // Rook and opposite bishops each side: at most 12.
    {"KRBPP v KRB opp", {0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 2, 1}, 108, 12, 12, 8, false, false},
    // Worked by hand.  Queen against rook, phase 9: anchors (370, 405, 465,
    // 540) with the rook's -5 for missing pawns; (465*15 + 405) / 16 = 461.
    // Black (no pawn, not ahead by more than 3) keeps 1/15, White's scale 15
    // because Black has at most a rook and no pawn against a queen.
    {"KQ v KR", {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 461, 15, 10, 9, false, false},
    // Rook and bishop against rook, phase 7: (360 + 325*7) / 8 = 329, cut to
    // 1/15 since White is only a minor piece up without pawns.
    {"KRB v KR", {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 329 / 15, 10, 10, 7, false, false},
    // Bishop pair against knight pair, four pawns each, phase 4: anchors
    // A8 = 70, A0 = 78 (pair 50/55, one pawn below five: +2/+3 for the pair,
    // +8/+10 for the knights); (78*4 + 70*4) / 8 = 74.
    {"KBBPPPP v KNNPPPP", {0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 4, 4}, 74, 15, 15, 4, false, false},
    // Six pawns against three: (457*4 + 404*4) / 8 = 430.
    {"KBBP6 v KNNP3", {0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 6, 3}, 430, 15, 15, 4, false, false},
    // King and pawn against three pawns: -250 and another 2*125 for a side
    // without pieces facing more pawns.
    {"KP v KPPP", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3}, -500, 13, 15, 0, true, true},
};

TEST_F(MaterialTableTest, CompleteEntries) {
  for (const EntryCase& c : EntryCases) {
    SCOPED_TRACE(c.name);
    const u32 e = Entry(c.counts);
    EXPECT_EQ(MaterialScore(e), c.score);
    EXPECT_EQ(WhiteScale(e), c.whiteScale);
    EXPECT_EQ(BlackScale(e), c.blackScale);
    EXPECT_EQ(MaterialPhase(e), c.phase);
    EXPECT_EQ(WhiteLoneBishop(e), c.whiteLone);
    EXPECT_EQ(BlackLoneBishop(e), c.blackLone);
    EXPECT_EQ(MaterialTable[IndexOf(c.counts)], e);
  }
}

TEST_F(MaterialTableTest, RookEndingMultiplierOnlyForTheSideAhead) {
  // White one pawn up with rooks: 11/15 on the score; the same counts with
  // Black ahead use Black's multiplier.
  const u32 ahead = Entry({0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0});
  const u32 behind = Entry({0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(MaterialScore(ahead), 112 * 11 / 15);
  EXPECT_EQ(MaterialScore(behind), -MaterialScore(ahead));
  // Two pawns up: no multiplier, only the scale.
  const u32 two = Entry({0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0});
  EXPECT_EQ(WhiteScale(two), 11);
  EXPECT_EQ(MaterialScore(two), 224);
}

TEST_F(MaterialTableTest, EveryEntryFilledAndColourSymmetric) {
  int checked = 0;
  Counts c{};
  for (c.wq = 0; c.wq <= 2; c.wq++)
    for (c.bq = 0; c.bq <= 2; c.bq++)
      for (c.wr = 0; c.wr <= 2; c.wr++)
        for (c.br = 0; c.br <= 2; c.br++)
          for (c.wlb = 0; c.wlb <= 1; c.wlb++)
            for (c.blb = 0; c.blb <= 1; c.blb++)
              for (c.wdb = 0; c.wdb <= 1; c.wdb++)
                for (c.bdb = 0; c.bdb <= 1; c.bdb++)
                  for (c.wn = 0; c.wn <= 2; c.wn++)
                    for (c.bn = 0; c.bn <= 2; c.bn++)
                      for (c.wp = 0; c.wp <= 8; c.wp++)
                        for (c.bp = 0; c.bp <= 8; c.bp++) {
                          const u32 e = MaterialTable[IndexOf(c)];
                          const u32 m = MaterialTable[IndexOf(Flipped(c))];
                          ASSERT_NE(e, 0xFFFFFFFFu);
                          ASSERT_LE(MaterialPhase(e), 32);
                          ASSERT_EQ(MaterialScore(e), -MaterialScore(m));
                          ASSERT_EQ(WhiteScale(e), BlackScale(m));
                          ASSERT_EQ(BlackScale(e), WhiteScale(m));
                          ASSERT_EQ(MaterialPhase(e), MaterialPhase(m));
                          ASSERT_EQ(WhiteLoneBishop(e), BlackLoneBishop(m));
                          checked++;
                        }
  EXPECT_EQ(checked, MaterialTableSize);
}

TEST_F(MaterialTableTest, ChildMapsTheMastersTable) {
  const u32* master = MaterialTable;
  InitMaterialTable(false, int(ProcessRole.MasterPid));
  ASSERT_NE(MaterialTable, nullptr);
  EXPECT_NE(MaterialTable, master);  // a second view of the same object
  for (int i = 0; i < MaterialTableSize; i += 997) ASSERT_EQ(MaterialTable[i], master[i]) << i;
}

TEST(MaterialTableDeathTest, MissingMappingEndsTheChild) {
  // No master with this process id has created a table.
  EXPECT_EXIT(InitMaterialTable(false, 999999999), ::testing::ExitedWithCode(1), "material table");
}

}  // namespace
