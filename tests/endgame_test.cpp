// Endgame rules for the side ahead: each case runs on the position and on its
// colour-flipped copy (Black ahead), which must give the same scale and the
// negated score, except for the Black form of the blocked rook pawn rule.
#include <gtest/gtest.h>

#include <random>

#include "eval/endgame.h"
#include "eval/material.h"
#include "tests/eval_helpers.h"

namespace {

class EndgameTest : public EngineTest {};

struct Outcome {
  int score, sc;
};

// Runs the rules on a position with the given score (White's view) and scale
// 15, after filling the pawn entry and the evaluation block; both population
// count builds must agree.
Outcome RunRules(const std::string& fen, int score) {
  if (!LoadFen(fen)) return {0, -1};
  const PawnEntry pawns = PawnsOfBoard();
  FillEvalBlock(pawns);
  EXPECT_EQ(Current->material & MaterialOverflow, 0);
  const u32 entry = MaterialTable[Current->material];
  Outcome soft{score, 15};
  EndgameRules<false>(soft.score, soft.sc, entry, pawns);
  if (HasPopcnt) {
    Outcome hard{score, 15};
    EndgameRules<true>(hard.score, hard.sc, entry, pawns);
    EXPECT_EQ(hard.score, soft.score);
    EXPECT_EQ(hard.sc, soft.sc);
  }
  return soft;
}

struct RuleCase {
  const char* name;
  const char* fen;  // White ahead
  int scoreIn, scoreOut, sc;
};

const RuleCase RuleCases[] = {
    // Wrong rook pawn: a-pawn, dark bishop, defending king on b8.
    {"wrong rook pawn, bare king", "1k6/8/8/8/8/8/P7/K1B5 w - - 0 1", 301, 150, 0},
    {"wrong rook pawn, one pawn each", "1k6/8/8/1p6/8/8/P7/K1B5 w - - 0 1", 301, 150, 0},
    {"wrong rook pawn, enemy pawns beside", "1k6/8/1p6/1p6/8/8/P7/K1B5 w - - 0 1", 301, 150, 1},
    {"wrong rook pawn, only kings", "1k6/8/8/8/8/8/8/K1B5 w - - 0 1", 301, 150, 0},
    {"right rook pawn", "1k6/8/8/8/8/8/P7/K2B4 w - - 0 1", 301, 301, 15},
    {"wrong rook pawn, king away", "8/8/8/3k4/8/8/P7/K1B5 w - - 0 1", 301, 301, 15},
    // King and pawn against king: won positions gain 500, others are draws.
    {"kpk won", "4k3/8/3K4/4P3/8/8/8/8 b - - 0 1", 200, 700, 15},
    {"kpk drawn", "4k3/8/4P3/4K3/8/8/8/8 b - - 0 1", 200, 200, 0},
    {"kpk drawn, wrong rook pawn", "k7/8/P7/K7/8/8/8/8 w - - 0 1", 200, 100, 0},
    {"kp against king and pawn", "4k3/8/4P3/4K3/8/8/p7/8 b - - 0 1", 200, 200, 1},
    // Bishop and pawn against opposite bishop.
    {"kbpkb pawn on fifth", "4kb2/8/8/4P3/8/8/8/4KB2 w - - 0 1", 200, 200, 0},
    {"kbpkb pawn on sixth", "k4b2/8/4P3/8/8/8/8/4KB2 w - - 0 1", 200, 200, 15},
    {"kbpkb bishop holds the path", "k7/8/4P3/8/7b/8/8/4KB2 w - - 0 1", 200, 200, 0},
    {"kbpkb bishop hits the pawn", "k7/4b3/3P4/8/8/8/8/4KB2 b - - 0 1", 200, 200, 0},
    {"kbpkb bishop hits the pawn, white to move", "k7/4b3/3P4/8/8/8/8/4KB2 w - - 0 1", 200, 200, 15},
    {"kbpkb same colour, king on blockade", "8/8/4k3/8/4P3/8/8/1b2KB2 w - - 0 1", 200, 200, 15},
    {"kbpkb same colour, king on other colour", "8/4k3/8/8/4P3/8/8/1b2KB2 w - - 0 1", 200, 200, 0},
    // Bishop and pawn against knight.
    {"kbpkn knight hits the pawn", "k7/8/8/3n4/8/4P3/8/4KB2 b - - 0 1", 200, 200, 0},
    {"kbpkn", "k7/8/8/3n4/8/4P3/8/4KB2 w - - 0 1", 200, 200, 15},
    // Bishop and two pawns against opposite bishop.
    {"kbppkb doubled low", "k7/8/8/8/4P3/4P3/8/4KBb1 w - - 0 1", 200, 200, 0},
    {"kbppkb apart", "k7/8/8/8/8/1P4P1/8/4KBb1 w - - 0 1", 200, 200, 15},
    // King and bishop hold the light squares in front of e5 and d4.
    {"kbppkb blockade", "8/8/4k3/4P3/2bP4/8/8/2B1K3 w - - 0 1", 200, 200, 0},
    {"kbppkb king on the bishop's colour", "8/4k3/8/4P3/2bP4/8/8/2B1K3 w - - 0 1", 200, 200, 15},
    // Queen against a pawn on the seventh beside its king.
    {"queen v c-pawn", "7K/8/8/8/4Q3/8/1kp5/8 w - - 0 1", 200, 200, 2},
    {"queen v a-pawn", "7K/8/8/8/4Q3/8/pk6/8 w - - 0 1", 200, 200, 1},
    {"queen v d-pawn", "7K/8/8/4Q3/8/8/2kp4/8 w - - 0 1", 200, 200, 15},
    {"queen v c-pawn, queen in front", "7K/8/8/8/8/8/1kp5/2Q5 b - - 0 1", 200, 200, 15},
    // Rook against pawns.
    {"rook v pawn on seventh", "7K/8/8/8/8/8/1pk5/4R3 w - - 0 1", 200, 200, 0},
    {"rook v pawn on sixth", "7K/8/8/8/8/1p6/2k5/4R3 w - - 0 1", 200, 200, 15},
    // Rook and pawn against rook.
    {"krpkr king in front", "4k3/8/8/8/4P3/8/7r/R3K3 w - - 0 1", 200, 200, 0},
    {"krpkr king away", "1k6/8/8/8/4P3/8/7r/R3K3 w - - 0 1", 200, 200, 15},
    {"krpkr extra pawn behind", "4k3/8/8/8/4P3/3p4/7r/R3K3 w - - 0 1", 200, 200, 15},
    {"krpkr extra pawn ahead", "4k3/3p4/8/8/4P3/8/7r/R3K3 w - - 0 1", 200, 200, 4},
    // Black king in front of e5, rook on the sixth: drawn when Black is to
    // move or White's rook cannot reach d6/f6 (the squares the pawn covers and
    // the king on e8 does not).
    {"krpkr fifth, rook reaches f6", "4k3/8/r6R/4P3/4K3/8/8/8 w - - 0 1", 200, 200, 15},
    {"krpkr fifth, black to move", "4k3/8/r6R/4P3/4K3/8/8/8 b - - 0 1", 200, 200, 0},
    {"krpkr fifth, rook cut off", "4k3/8/r7/4P3/4K3/8/8/7R w - - 0 1", 200, 200, 0},
    // e6 with the black rook on the second: the white king must be close.
    {"krpkr sixth, king far", "4k3/8/4P3/8/8/8/r7/4K2R w - - 0 1", 200, 200, 0},
    {"krpkr sixth, king close", "4k3/8/4P3/3K4/8/8/r7/7R w - - 0 1", 200, 200, 15},
    // King beside the promotion square.
    {"krpkr beside e8, rook on sixth", "3k4/8/r7/4P3/4K3/8/8/7R w - - 0 1", 200, 200, 0},
    {"krpkr beside e8, king supports f6", "3k4/5K2/r7/4P3/8/8/8/7R w - - 0 1", 200, 200, 15},
    {"krpkr beside e8, king away", "3k4/7K/r7/4P3/8/8/8/7R w - - 0 1", 200, 200, 0},
    // King in front on the g-file, rook on the eighth across the d/e-files.
    {"krpkr long side rook", "r5k1/8/8/6P1/8/8/8/R3K3 w - - 0 1", 200, 200, 0},
    {"krpkr f-file king", "r4k2/8/8/5P2/8/8/8/R3K3 w - - 0 1", 200, 200, 15},
    // Rook in front of the a7-pawn, black rook behind it, king on g7.
    {"krpkr a7, king on g7", "R7/P5k1/8/8/8/8/5K2/r7 w - - 0 1", 200, 200, 0},
    {"krpkr a7, king on f7", "R7/P4k2/8/8/8/8/5K2/r7 w - - 0 1", 200, 200, 15},
    // a6 and g7 share no line, so no d/e-file square lies between them.
    {"krpkr a6, king on g7", "R7/6k1/P7/8/8/8/5K2/r7 w - - 0 1", 200, 200, 15},
    // Doubled pawns with opposite bishops: the king in front holds the sixth.
    {"kbppkb doubled, king in front", "4k3/8/8/4P3/4P3/7b/8/2B1K3 w - - 0 1", 200, 200, 0},
    {"kbppkb doubled on the seventh", "4k3/4P3/8/8/4P3/7b/8/2B1K3 w - - 0 1", 200, 200, 15},
    // Three blocked pawns in front of the king against two connected pawns.
    {"krpppkrpp cone", "8/8/4k3/3pp3/3PPP2/8/r7/4K2R w - - 0 1", 200, 200, 2},
    // Rook and two pawns against rook.
    {"krppkr doubled", "4k3/8/8/4P3/4P3/8/7r/R3K3 w - - 0 1", 200, 200, 8},
    {"krppkr rook pawns", "8/r7/6kP/6P1/8/8/8/R3K3 w - - 0 1", 200, 200, 5},
    // No passer among d4/e4, both in front of the king: drawish.
    {"krppkr cone", "2r5/8/4k3/2p2p2/3PP3/8/8/R3K3 w - - 0 1", 200, 200, 1},
    // Stalemate pattern: the defender can only move its king, and cannot.
    {"stalemate pattern", "7k/5K2/6P1/p7/P7/8/8/8 b - - 0 1", 200, 200, 0},
    {"stalemate pattern, white to move", "7k/5K2/6P1/p7/P7/8/8/8 w - - 0 1", 200, 200, 15},
    {"stalemate pattern, free pawn", "7k/5K2/6P1/p7/8/8/1P6/8 b - - 0 1", 200, 200, 15},
};

// With the scale the material table really gives a lone pawn (13), a won
// king-and-pawn ending still gets its bonus and a drawn one is scaled to 0.
TEST_F(EndgameTest, KingAndPawnAtTheTablesScale) {
  const struct {
    const char* fen;
    int score, sc;
  } cases[] = {{"4k3/8/3K4/4P3/8/8/8/8 b - - 0 1", 700, 13},
               {"4k3/8/4P3/4K3/8/8/8/8 b - - 0 1", 200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(LoadFen(c.fen));
    const PawnEntry pawns = PawnsOfBoard();
    FillEvalBlock(pawns);
    const u32 entry = MaterialTable[Current->material];
    int score = 200, sc = WhiteScale(entry);
    EXPECT_EQ(sc, 13);
    EndgameRules<false>(score, sc, entry, pawns);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(sc, c.sc);
  }
}

TEST_F(EndgameTest, RulesForBothSides) {
  for (const RuleCase& c : RuleCases) {
    SCOPED_TRACE(c.name);
    const Outcome white = RunRules(c.fen, c.scoreIn);
    EXPECT_EQ(white.score, c.scoreOut);
    EXPECT_EQ(white.sc, c.sc);
    SCOPED_TRACE("colour-flipped");
    const Outcome black = RunRules(FlipFen(c.fen), -c.scoreIn);
    EXPECT_EQ(black.score, -c.scoreOut);
    EXPECT_EQ(black.sc, c.sc);
  }
}

TEST_F(EndgameTest, BlockedRookPawnBlackForm) {
  EXPECT_EQ(RunRules("8/6kp/7P/8/8/8/8/K1B5 b - - 0 1", 200).sc, 1);
  // Black's form needs two black pawns on one rook file (third and second
  // rank), not a white pawn blocking it.
  EXPECT_EQ(RunRules("k1b5/8/8/8/8/7p/7p/6K1 w - - 0 1", -200).sc, 1);
  EXPECT_EQ(RunRules("k1b5/8/8/8/8/7p/7p/3K4 w - - 0 1", -200).sc, 15);
  // The mirror of White's blocked rook pawn is not caught for Black.
  EXPECT_EQ(RunRules(FlipFen("8/6kp/7P/8/8/8/8/K1B5 b - - 0 1"), -200).sc, 15);
}


// White's blocked rook pawn (a pawn on the sixth with a pawn of either colour
// directly in front) is the one rule whose Black form is not its mirror.
bool BlockedRookPawnShape() {
  const u64 wp = Board.bb[WhitePawn];
  const u64 rookFiles = File[0] | File[7];
  if (wp & ~rookFiles) return false;
  return (((wp & Rank[5]) << 8) & (wp | Board.bb[BlackPawn])) != 0;
}

// Random endings (kings, up to three pawns and up to two pieces a side): the
// rules for White ahead and for Black ahead on the flipped board agree.
TEST_F(EndgameTest, MirrorExactOnRandomEndings) {
  std::mt19937 rng(2026);
  // White (ahead) mostly with the lone pieces the rules are about.
  const char* whiteSets[] = {"", "B", "B", "R", "R", "Q", "BN", "N"};
  const char* blackSets[] = {"", "", "B", "N", "R", "R", "Q", "RB"};
  int tested = 0, changed = 0;
  for (int i = 0; i < 20000; i++) {
    char sq[64] = {};
    PlaceKings(rng, sq);
    for (int colour = 0; colour < 2; colour++) {
      for (int k = int(rng() % 4); k > 0; k--) {
        const int s = 8 + int(rng() % 48);
        if (!sq[s]) sq[s] = colour ? 'p' : 'P';
      }
      for (const char* p = colour ? blackSets[rng() % 8] : whiteSets[rng() % 8]; *p; p++) {
        const int s = int(rng() % 64);
        if (!sq[s]) sq[s] = char(colour ? *p - 'A' + 'a' : *p);
      }
    }
    const std::string fen = Placement(sq) + ((rng() & 1) ? " w - - 0 1" : " b - - 0 1");
    if (!ReadFen(fen.c_str()) || !ReadFen(FlipFen(fen).c_str())) continue;
    ReadFen(fen.c_str());
    if (BlockedRookPawnShape()) continue;
    SCOPED_TRACE(fen);
    const Outcome white = RunRules(fen, 301);
    const Outcome black = RunRules(FlipFen(fen), -301);
    EXPECT_EQ(white.sc, black.sc);
    EXPECT_EQ(white.score, -black.score);
    tested++;
    if (white.sc != 15 || white.score != 301) changed++;
  }
  EXPECT_GT(tested, 10000);
  EXPECT_GT(changed, 500);  // the rules actually fire on a good share
}

}  // namespace
