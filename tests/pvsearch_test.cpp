// PV search: mates, the PV hash with and without the option, the main table
// used only for ordering, stalemate and mate stores.
#include <algorithm>

#include "search_fixture.h"

namespace {

using PvSearchTest = SearchTest;

std::vector<std::string> BothColours(const std::string& fen) { return {fen, FlipFen(fen)}; }

// The move of a white-side text in the position, or its mirror for Black.
int SideMove(const char* white) {
  std::string t = white;
  if (Current->turn == Black) t[1] = char('9' - (t[1] - '0')), t[3] = char('9' - (t[3] - '0'));
  return M(t.c_str());
}

TEST_F(PvSearchTest, FindsMates) {
  const struct {
    const char* fen;
    std::vector<const char*> moves;
    int depth, score;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, 2, MateValue - 1},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, 4, MateValue - 1},
      // One rook takes the seventh rank, the other mates on the eighth.
      {"7k/8/8/8/8/8/1R6/R5K1 w - - 0 1", {"b2b7", "a1a7"}, 6, MateValue - 3},
  };
  for (const auto& c : cases)
    for (const std::string& fen : BothColours(c.fen)) {
      Forget();
      LoadFen(fen);
      std::vector<int> mates;
      for (const char* text : c.moves) mates.push_back(SideMove(text));
      EXPECT_EQ(PvSearch(-MateValue, MateValue, c.depth, 0), c.score) << fen << " depth " << c.depth;
      const int best = Current->best;
      EXPECT_NE(std::find(mates.begin(), mates.end(), best), mates.end()) << fen << ": " << MoveText(best);
      const PvHashEntry* p = PvEntryHere();
      ASSERT_NE(p, nullptr) << fen;
      EXPECT_EQ(p->move, best) << fen;
      EXPECT_EQ(p->value, c.score) << fen;
      EXPECT_EQ(p->depth, c.depth) << fen;
    }
}

TEST_F(PvSearchTest, SingularHashMoveStoresItsExclusionFields) {
  // In check from the rook; taking it with the queen is the only evasion.
  for (const std::string& fen : BothColours("6k1/5ppp/8/8/8/5Q2/5PPP/3r2K1 w - - 0 1")) {
    Forget();
    LoadFen(fen);
    const int m = SideMove("f3d1");
    PvHashStore(Move(m), 500, 10, 0, 0);  // too shallow to end the node, deep enough to test
    PvSearch(-30000, 30000, 12, 0);
    EXPECT_EQ(Current->best, m) << fen;
    const PvHashEntry* p = PvEntryHere();
    ASSERT_NE(p, nullptr) << fen;
    EXPECT_EQ(p->move, m) << fen;
    EXPECT_EQ(p->depth, 12) << fen;
    // Nothing else evades: the second test (bound 500 - 12) succeeds at depth 6.
    EXPECT_EQ(p->exclusion_depth, 6) << fen;
    EXPECT_EQ(p->exclusion_bound, 487) << fen;
  }
}

TEST_F(PvSearchTest, SingularHashMoveThatLosesKeepsTheOlderExclusionFields) {
  // The stored score of Ke2 is far above what any other move reaches, so the
  // singular test succeeds; searched, Ke2 loses the rook and Rxd5 wins.  The
  // node stores Rxd5 with no exclusion depth: the older fields stay.
  for (const std::string& fen : BothColours("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1")) {
    Forget();
    LoadFen(fen);
    const int hashMove = SideMove("e1e2");
    PvHashStore(Move(hashMove), 2000, 10, 77, 5);
    PvSearch(-30000, 30000, 12, 0);
    EXPECT_EQ(MoveText(Current->best), MoveText(SideMove("d2d5"))) << fen;
    const PvHashEntry* p = PvEntryHere();
    ASSERT_NE(p, nullptr) << fen;
    EXPECT_EQ(p->move, Current->best) << fen;
    EXPECT_EQ(p->depth, 12) << fen;
    EXPECT_EQ(p->exclusion_depth, 5) << fen;
    EXPECT_EQ(p->exclusion_bound, 77) << fen;
  }
}

TEST_F(PvSearchTest, ChecksPasserPushesAndSingleEvasionsGainAPly) {
  // The hash move is searched first with the full window, so its child stores
  // a PV entry at depth 6 - 2 + extension.
  const struct {
    const char* fen;
    const char* move;
    int childDepth;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 6},       // check
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", 4},       // quiet
      {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 6},       // passer from the sixth
      {"4k3/8/8/P7/8/8/8/4K3 w - - 0 1", "a5a6", 4},       // passer from the fifth
      {"k7/8/8/8/8/8/3R2PP/r6K w - - 0 1", "d2d1", 6},     // the only evasion
  };
  for (const auto& c : cases)
    for (const std::string& fen : BothColours(c.fen)) {
      Forget();
      LoadFen(fen);
      const int m = SideMove(c.move);
      PvHashStore(Move(m), 0, 2, 0, 0);  // orders the move first, too shallow to end the node
      PvSearch(-MateValue, MateValue, 6, 0);  // the evasion is mated: no cutoff below it
      MakeMove(m);
      const PvHashEntry* p = PvEntryHere();
      ASSERT_NE(p, nullptr) << fen << " " << c.move;
      EXPECT_EQ(p->depth, c.childDepth) << fen << " " << c.move;
      UnmakeMove(m);
    }
}

TEST_F(PvSearchTest, PvHashEntryEndsTheNodeOnlyWithTheOption) {
  for (const std::string& fen : BothColours("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1")) {
    for (bool option : {true, false}) {
      Forget();
      SearchOptions.PVHashOption = option;
      LoadFen(fen);
      const int m = SideMove("e1e2");
      PvHashStore(Move(m), 1234, 20, 0, 0);
      const int v = PvSearch(-30000, 30000, 4, 0);
      // Copied into the main table as an exact score either way.
      const HashEntry* h = MainEntryHere();
      ASSERT_NE(h, nullptr) << fen;
      EXPECT_EQ(h->move, m) << fen;
      EXPECT_EQ(h->low, 1234) << fen;
      EXPECT_EQ(h->high, 1234) << fen;
      EXPECT_EQ(h->low_depth, 20) << fen;
      EXPECT_EQ(h->high_depth, 20) << fen;
      if (option) {
        EXPECT_EQ(v, 1234) << fen;
        EXPECT_EQ(Current->best, m) << fen;
      } else {
        // Searched: the queen is taken.
        EXPECT_NE(v, 1234) << fen;
        EXPECT_EQ(MoveText(Current->best), MoveText(SideMove("d2d5"))) << fen;
      }
    }
  }
}

TEST_F(PvSearchTest, MainTableBoundDoesNotEndTheNode) {
  for (const std::string& fen : BothColours("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1")) {
    Forget();
    LoadFen(fen);
    HashStoreLower(0, 5000, 60);
    const int v = PvSearch(-30000, 30000, 4, 0);
    EXPECT_LT(v, 5000) << fen;
    EXPECT_GT(v, 0) << fen;
    EXPECT_EQ(MoveText(Current->best), MoveText(SideMove("d2d5"))) << fen;
  }
}

TEST_F(PvSearchTest, StalemateStoresExactZeroEverywhere) {
  for (const std::string& fen : BothColours("7k/8/8/8/8/6q1/8/7K w - - 0 1")) {
    Forget();
    LoadFen(fen);
    EXPECT_EQ(PvSearch(-100, 100, 4, 0), 0) << fen;
    const HashEntry* h = MainEntryHere();
    ASSERT_NE(h, nullptr) << fen;
    EXPECT_EQ(h->low, 0);
    EXPECT_EQ(h->high, 0);
    EXPECT_EQ(h->low_depth, 127);
    EXPECT_EQ(h->high_depth, 127);
    EXPECT_EQ(h->move, 0);
    const PvHashEntry* p = PvEntryHere();
    ASSERT_NE(p, nullptr) << fen;
    EXPECT_EQ(p->value, 0);
    EXPECT_EQ(p->depth, 127);
    EXPECT_EQ(p->move, 0);
  }
}

TEST_F(PvSearchTest, MatedInCheckStoresNothing) {
  const std::string mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
  // Only the pinned rook could block: evasions exist but none is legal.
  const std::string pinned = "R6k/7p/4N3/8/3r4/8/8/B5K1 b - - 0 1";
  for (const std::string& base : {mated, pinned})
    for (const std::string& fen : BothColours(base))
      for (int depth : {2, 4, 6}) {
        Forget();
        LoadFen(fen);
        EXPECT_EQ(PvSearch(-30000, 30000, depth, 0), -MateValue) << fen << " depth " << depth;
        EXPECT_EQ(MainEntryHere(), nullptr) << fen;
        EXPECT_EQ(PvEntryHere(), nullptr) << fen;
      }
}

TEST_F(PvSearchTest, RepetitionAndFiftyMovesAreDraws) {
  for (const std::string& fen : BothColours("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1")) {
    Forget();
    LoadFen(fen);
    Current->reversible = 101;
    EXPECT_EQ(PvSearch(-30000, 30000, 6, 0), 0) << fen;
    EXPECT_EQ(PvEntryHere(), nullptr) << fen;
  }
}

}  // namespace
