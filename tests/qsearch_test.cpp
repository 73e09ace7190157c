// Quiescence search: draws before evaluation, the hash move in a null window,
// delta pruning, checks by depth, gain moves, evasions and mates.
#include "search_fixture.h"

namespace {

using QSearchTest = SearchTest;

constexpr int Child = FlagHashProbe | FlagPlyChecks | FlagEvaluate;

// Both colours of every position: the searches are one template per side.
std::vector<std::string> BothColours(const std::string& fen) { return {fen, FlipFen(fen)}; }

TEST_F(QSearchTest, FiftyMoveDrawReturnsZeroWithoutEvaluating) {
  for (const std::string& fen : BothColours("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1")) {
    for (int flags : {0, FlagEvaluate, Child}) {
      LoadFen(fen);
      Current->reversible = 101;
      Current->score = 1234;
      Current->eval_key = 0;
      EXPECT_EQ(QSearch(-50, 50, 1, flags), 0) << fen << " flags " << flags;
      EXPECT_EQ(Current->score, 1234) << "evaluated: " << fen;
      EXPECT_EQ(Current->eval_key, 0u) << fen;
    }
  }
}

TEST_F(QSearchTest, QuietHashMoveInNullWindowReturnsBetaMinusOne) {
  for (const std::string& fen : BothColours("4k3/pp6/8/2n5/8/8/PP6/R3K3 w Q - 0 1")) {
    for (int width : {1, 2}) {
      Forget();
      const int e = Setup(fen);
      const int quiet = M(Current->turn == White ? "a2a3" : "a7a6");
      HashStoreLower(Move(quiet), -30000, 1);  // a move with a bound below beta
      Current->moves[0] = 0x5a5a;              // generation would overwrite it
      const int alpha = e + 250;
      const int v = QSearch(alpha, alpha + width, 1, FlagHashProbe);
      if (width == 1) {
        EXPECT_EQ(v, alpha) << fen;
        EXPECT_EQ(Current->moves[0], 0x5a5a) << "generated moves: " << fen;
      } else {
        // Outside a null window the move is searched and the node goes on.
        EXPECT_EQ(v, e + 200) << fen;
        EXPECT_NE(Current->moves[0], 0x5a5a) << fen;
      }
    }
  }
}

TEST_F(QSearchTest, HashBoundsOfAnyDepthEndTheNodeWithoutRefreshingTheDate) {
  // Depth -3, no gains, nothing to take: a search alone returns the stand pat
  // E + 3, which also raises alpha before the bounds are compared.
  const struct {
    int lowAbove, highAbove;  // bounds relative to E; 0 = not stored
    int flags, result;        // result relative to E
  } cases[] = {
      {60, 0, FlagHashProbe, 60},  // lower bound at or above beta (E + 50)
      {40, 0, FlagHashProbe, 3},   // lower bound below beta
      {0, 2, FlagHashProbe, 2},    // upper bound at or below the raised alpha
      {0, 4, FlagHashProbe, 3},    // upper bound above it
      {60, 2, 0, 3},               // no probe without the flag
  };
  for (const std::string& fen : BothColours("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"))
    for (const auto& c : cases) {
      Forget();
      const int e = Setup(fen);
      if (c.lowAbove) HashStoreLower(0, e + c.lowAbove, 1);
      if (c.highAbove) HashStoreUpper(e + c.highAbove, 1);
      const u16 date = HashDate;
      HashDate = u16(date + 1);
      const int v = QSearch(e - 100, e + 50, -3, c.flags);
      HashDate = date;
      EXPECT_EQ(v, e + c.result) << fen << " low E+" << c.lowAbove << " high E+" << c.highAbove;
      const HashEntry* h = MainEntryHere();
      ASSERT_NE(h, nullptr) << fen;
      if (c.result != 3) {
        EXPECT_EQ(h->date, date) << "date refreshed: " << fen;
      }
    }
}

TEST_F(QSearchTest, DeltaPruningLeavesOnlyRooksAndQueensAtE600) {
  // White can take a pawn, a knight and (losing the exchange) a rook.
  for (const std::string& fen : BothColours("3rk3/1p6/8/2n5/8/1Q6/8/3RK3 w - - 0 1")) {
    const int e = Setup(fen);
    const int them = Current->turn ^ 1;
    const int v = QSearch(e + 600, e + 601, 1, 0);
    EXPECT_GE(v, e + 500) << fen;
    EXPECT_LT(v, e + 601) << fen;
    EXPECT_EQ(Current->target, Board.bb[WhiteRook + them] | Board.bb[WhiteQueen + them] | Board.bb[WhiteKing + them])
        << fen;
  }
}

TEST_F(QSearchTest, DeltaLadderRungs) {
  // Nothing to capture: a fail low returns the highest rung taken.
  const std::string fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
  const struct {
    int above, result;
  } cases[] = {{150, 3}, {200, 200}, {499, 200}, {500, 500}, {700, 700}, {1400, 1400}};
  for (const std::string& f : BothColours(fen))
    for (const auto& c : cases) {
      Forget();
      const int e = Setup(f);
      EXPECT_EQ(QSearch(e + c.above, e + c.above + 1, -3, 0), e + c.result) << f << " alpha E+" << c.above;
    }
}

TEST_F(QSearchTest, HangingQueenIsTaken) {
  for (const std::string& fen : BothColours("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1")) {
    const int e = Setup(fen);
    const int capture = M(Current->turn == White ? "d2d5" : "d7d4");
    EXPECT_GE(QSearch(e + 500, e + 501, 1, FlagHashProbe), e + 501) << fen;
    const HashEntry* h = MainEntryHere();
    ASSERT_NE(h, nullptr) << fen;
    EXPECT_EQ(h->move, capture) << fen;
    EXPECT_EQ(h->low_depth, 1) << fen;
    EXPECT_GT(QSearch(-30000, 30000, 1, 0), e + 500) << fen;
  }
}

TEST_F(QSearchTest, QuietChecksByDepth) {
  // Ra8 mates; nothing else happens in the position.
  const struct {
    int depth, above;
    bool searched;
  } cases[] = {{0, 20, true}, {0, 60, true}, {-1, 20, true}, {-1, 60, false},
               {-2, 20, true}, {-2, 60, false}, {-3, 20, false}};
  for (const std::string& fen : BothColours("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"))
    for (const auto& c : cases) {
      Forget();
      const int e = Setup(fen);
      const int v = QSearch(e + c.above, 30000, c.depth, 0);
      if (c.searched)
        EXPECT_EQ(v, MateValue - 1) << fen << " depth " << c.depth;
      else
        EXPECT_EQ(v, e + 3) << fen << " depth " << c.depth;
    }
}

TEST_F(QSearchTest, GainMovesOnlyWithoutWinningCaptureAndAtMostThree) {
  // Five rook moves carry a large gain; the children have nothing to search.
  // With the pawn able to take the knight, no gain move is tried.
  const char* quiet = "7k/8/8/8/3P4/8/8/R5K1 w - - 0 1";
  const char* capture = "7k/8/8/4n3/3P4/8/8/R5K1 w - - 0 1";
  const char* rookMoves[] = {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6"};
  const struct {
    const char* fen;
    u64 nodes;
  } cases[] = {{quiet, 3}, {capture, 1}};
  for (const auto& c : cases)
    for (const std::string& fen : BothColours(c.fen)) {
      Forget();
      const int e = Setup(fen);
      const bool white = Current->turn == White;
      for (const char* text : rookMoves) {
        std::string t = text;
        if (!white) t[1] = t[3] = '8', t[3] = char('9' - (text[3] - '0'));
        const int m = M(t.c_str());
        Gain[Board.square[From(m)]][m & 0xfff] = 100;
      }
      const u64 before = Nodes;
      QSearch(e + 20, 30000, -3, 0);
      EXPECT_EQ(Nodes - before, c.nodes) << fen;
    }
}

TEST_F(QSearchTest, GainMovesOnlyInAQuietPosition) {
  // The five rook moves carry a large gain; depth -3 leaves no checks and
  // there are no captures, so the nodes counted are the gain moves searched.
  const struct {
    const char* fen;
    int above;
    u64 nodes;
  } cases[] = {
      {"7k/8/8/8/3P4/8/8/R5K1 w - - 0 1", 30, 3},
      {"7k/8/8/8/3P4/8/8/R5K1 w - - 0 1", 31, 0},      // E + 30 below alpha
      {"7k/8/8/8/3P4/8/2p5/R5K1 w - - 0 1", 20, 0},    // enemy pawn about to promote
      {"7k/8/8/8/3P4/8/2p5/R1N3K1 w - - 0 1", 20, 3},  // ... but blocked
      {"7k/8/8/1n6/3P4/8/8/R5K1 w - - 0 1", 20, 0},    // the pawn hangs
      {"6rk/8/8/8/3P2b1/8/8/R5K1 w - - 0 1", 20, 0},   // discovered check pending
      {"6rk/8/8/8/3P2p1/8/8/R5K1 w - - 0 1", 20, 3},   // ... only a pawn in between
  };
  const char* rookMoves[] = {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6"};
  for (const auto& c : cases)
    for (const std::string& fen : BothColours(c.fen)) {
      Forget();
      const int e = Setup(fen);
      for (const char* text : rookMoves) {
        std::string t = text;
        if (Current->turn == Black) t[1] = char('9' - (t[1] - '0')), t[3] = char('9' - (t[3] - '0'));
        const int m = M(t.c_str());
        Gain[Board.square[From(m)]][m & 0xfff] = 100;
      }
      const u64 before = Nodes;
      QSearch(e + c.above, 30000, -3, 0);
      EXPECT_EQ(Nodes - before, c.nodes) << fen << " alpha E+" << c.above;
    }
}

TEST_F(QSearchTest, SingleEvasionKeepsDepth) {
  // Kh8 is the only evasion; then Rf8 mates, a check White looks at only at
  // depth -2 or above.
  for (const std::string& fen : BothColours("6k1/6pp/8/8/2B5/8/8/5RK1 b - - 0 1")) {
    Setup(fen);
    EXPECT_EQ(QSearchInCheck(-30000, 30000, -2, 0), -MateValue + 2) << fen;
    Forget();  // the mate found above would come back from the table or the gains
    Setup(fen);
    EXPECT_GT(QSearchInCheck(-30000, 30000, -3, 0), -30000) << fen;
  }
}

TEST_F(QSearchTest, OnlyThreeQuietEvasionsWithoutCheck) {
  // Six king steps answer the rook's check; none of them checks.
  for (const std::string& fen : BothColours("8/8/8/R3k3/8/8/8/7K b - - 0 1")) {
    Setup(fen);
    const u64 before = Nodes;
    QSearchInCheck(-30000, 30000, -3, 0);
    EXPECT_EQ(Nodes - before, 3u) << fen;
  }
}

TEST_F(QSearchTest, MatedAndTheBoundNearAlpha) {
  const std::string mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
  // Rd8 would block but the rook is pinned: no legal evasion.
  const std::string pinned = "R6k/7p/4N3/8/3r4/8/8/B5K1 b - - 0 1";
  for (const std::string& base : {mated, pinned})
    for (const std::string& fen : BothColours(base)) {
      Setup(fen);
      EXPECT_EQ(QSearchInCheck(-30000, 30000, 0, 0), -MateValue) << fen;
      LoadFen(fen);
      EXPECT_EQ(QSearch(-30000, 30000, 0, FlagEvaluate), -MateValue) << fen;
      // Near alpha only captures are generated, and there are none.
      int e = Setup(fen);
      EXPECT_EQ(QSearchInCheck(e - 10, e - 9, 0, 0), e - 10) << fen;
      e = Setup(fen);
      EXPECT_EQ(QSearchInCheck(e + 300, e + 301, 0, 0), e + 200) << fen;
    }
}

TEST_F(QSearchTest, PlyLimitReturnsStaticScore) {
  LoadFen("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  // Move the position to the last records of the stack.
  for (int ply : {126, 127}) {
    StateStack[ply] = *Current;
    PlyState* const root = Current;
    Current = &StateStack[ply];
    const int v = QSearch(-30000, 30000, 1, ply == 126 ? FlagPlyChecks : 0);
    EXPECT_EQ(v, Current->score) << ply;
    Current = root;
  }
}

}  // namespace
