// The node steps every search shares: the singular test's levels, bounds and
// raise (the PV, zero-window, evasion and root searches), the late-move
// reduction, and the back-move rule (every search but the root's).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/makemove.h"
#include "search/node.h"
#include "tests/board_helpers.h"

namespace {

// What the singular test asked and proved, from a stand-in for the search
// without the move that scores every other move at `others`.
struct Proof {
  int level, bound, depth;
  bool operator==(const Proof&) const = default;
};

TEST(SingularTest, LevelsBoundsAndRaise) {
  struct Case {
    const char* what;
    bool root;
    int ext, led, depth, hashDepth, others;
    int expectedExt;
    std::vector<int> asked;  // the bounds of the searches without the move
    std::vector<Proof> proved;
  };
  // Reference value 100.  Depth 20: searches at depth 10, bounds 90 and 80.
  // Depth 40: depth 28, bounds 84 and 68.
  const Case cases[] = {
      {"others reach the weak bound", false, 0, 0, 20, 20, 95, 0, {90}, {}},
      {"weak level", false, 0, 0, 20, 20, 85, 2, {90, 80}, {{1, 89, 10}}},
      {"strong level", false, 0, 0, 20, 20, 50, 3, {90, 80}, {{1, 89, 10}, {2, 79, 10}}},
      {"deep node: capped bounds and depth", false, 0, 0, 40, 40, 70, 2, {84, 68}, {{1, 83, 28}}},
      {"a check holds the weak level: strong test only", false, 2, 0, 20, 20, 50, 3, {80}, {{2, 79, 10}}},
      {"held weak level, strong test fails", false, 2, 0, 20, 20, 85, 2, {80}, {}},
      {"led by a one-ply extension: levels 1 and 2", false, 0, 1, 20, 20, 50, 2, {90, 80}, {{1, 89, 10}, {2, 79, 10}}},
      {"led by a one-ply extension, extended already", false, 1, 1, 20, 20, 50, 2, {80}, {{2, 79, 10}}},
      {"led by two plies: nothing left to earn", false, 1, 2, 20, 20, 50, 1, {}, {}},
      {"at the strong level already", false, 3, 0, 20, 20, 50, 3, {}, {}},
      {"hash bound shallower than the test", false, 0, 0, 20, 9, 50, 0, {}, {}},
      {"root: levels 1 and 2", true, 0, 0, 20, 0, 50, 2, {90, 80}, {{1, 89, 10}, {2, 79, 10}}},
      {"root: weak level only", true, 0, 0, 20, 0, 85, 1, {90, 80}, {{1, 89, 10}}},
      {"root: a check still makes the weak test", true, 2, 0, 20, 0, 95, 2, {90}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> asked;
    std::vector<Proof> proved;
    auto excluded = [&](int bound, int depth) {
      asked.push_back(bound);
      EXPECT_EQ(depth, SingularDepth(c.depth)) << c.what;
      return c.others;
    };
    auto record = [&](int level, int bound, int depth) { proved.push_back({level, bound, depth}); };
    const int ext =
        c.root ? SingularRaise(c.ext, SingularLadder(100, c.depth, 0, excluded, record), RootSingularLevels)
               : SingularExtension(c.ext, c.depth, ExtensionFlags(c.led), 100, c.hashDepth, excluded, record);
    EXPECT_EQ(ext, c.expectedExt) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(proved, c.proved) << c.what;
  }
}

// The reduced depths as each search wrote them before the rule was shared:
// zero-window, evasion, PV and root (the root's own floor of 3).
TEST(LateMoveDepthTest, EqualsTheDepthsOfEverySearch) {
  auto log2 = [](int n) {
    int l = 0;
    while (n >>= 1) l++;
    return l;
  };
  for (int depth = 2; depth <= 48; depth++)
    for (int ext = 0; ext <= 3; ext++)
      for (int count = 1; count <= 90; count++) {
        const int newDepth = depth + ext - 2;
        const int zw = depth >= 6 && ext == 0 && count > 3 ? std::max(3, newDepth - log2(count)) : newDepth;
        const int ev = depth >= 6 && count > 1 && ext == 0 ? std::max(3, newDepth - 1 - log2(count)) : newDepth;
        const int pv = count > 3 && depth >= 6 && ext == 0 ? std::max(3, newDepth + 1 - log2(count)) : newDepth;
        int root = newDepth;
        if (count > 3 && depth >= 6 && ext == 0) {
          root = newDepth + 1 - log2(count);
          if (root <= 3) root = 3;
        }
        SCOPED_TRACE(testing::Message() << "depth " << depth << " ext " << ext << " count " << count);
        EXPECT_EQ(LateMoveDepth(depth, ext, count, ZeroWindowNode), zw);
        EXPECT_EQ(LateMoveDepth(depth, ext, count, InCheckNode), ev);
        EXPECT_EQ(LateMoveDepth(depth, ext, count, PvNode), pv);
        EXPECT_EQ(LateMoveDepth(depth, ext, count, PvNode), root);
      }
}

class BackMoveTest : public EngineTest {};

// The move undoing the side's previous move, in both colours: found only
// when a draw is not good enough, after two reversible plies, for a plain
// move whose old origin is still empty.
TEST_F(BackMoveTest, OnlyAPlainReversibleMoveToAnEmptySquare) {
  struct Case {
    const char* what;
    const char* fen;
    std::vector<const char*> moves;  // White's view
    int alpha;
    const char* expected;  // White's view, "" for none
  };
  const Case cases[] = {
      {"king steps back", "k7/8/8/8/8/8/8/6K1 w - - 0 1", {"g1h1", "a8b8"}, 0, "h1g1"},
      {"a draw is good enough", "k7/8/8/8/8/8/8/6K1 w - - 0 1", {"g1h1", "a8b8"}, -1, ""},
      {"no own move before", "k7/8/8/8/8/8/8/6K1 w - - 10 1", {}, 0, ""},
      {"a pawn move resets the count", "k7/8/8/8/8/8/6P1/6K1 w - - 0 1", {"g2g3", "a8b8"}, 0, ""},
      {"castling resets the count too", "k7/8/8/8/8/8/8/4K2R w K - 0 1", {"e1g1", "a8b8"}, 0, ""},
      {"old origin taken by the opponent", "k7/8/8/8/8/8/4K3/r6R w - - 0 1", {"h1h2", "a1h1"}, 0, ""},
  };
  for (const Case& c : cases) {
    for (const bool flip : {false, true}) {
      const std::string where = std::string(c.what) + (flip ? " (black)" : "");
      ASSERT_TRUE(LoadFen(flip ? FlipFen(c.fen) : std::string(c.fen))) << where;
      for (const char* m : c.moves) MakeMove(M((flip ? FlipMoveText(m) : std::string(m)).c_str()));
      const std::string expected = *c.expected ? (flip ? FlipMoveText(c.expected) : std::string(c.expected)) : "";
      const int m = BackMoveAt(c.alpha);
      EXPECT_EQ(m ? MoveText(m) : std::string(), expected) << where;
      Current = StateStack;
    }
  }
}

}  // namespace
