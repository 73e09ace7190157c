// The zero-window and evasion searches: early returns, hash handling, the
// stalemate store, futility bounds, the evasion target ladder, single-reply
// depth and simple mates, in both colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/makemove.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/search.h"
#include "search/timeman.h"
#include "tests/board_helpers.h"

namespace {

class ZeroWindow : public EngineTest {
 protected:
  // No input poll inside these searches: there is no go command behind them.
  void SetUp() override {
    StartPollSchedule(false);
    ClearTables();
  }
  static void ClearTables() {
    ClearHashTables();
    memset(static_cast<void*>(&StateStack[1]), 0, sizeof(PlyState) * (StackSize - 1));
    memset(Gain, 0, sizeof Gain);
    ClearHistory();
  }
  // Sets up a position and evaluates it; returns the static score.
  static int Load(const std::string& fen) {
    EXPECT_TRUE(LoadFen(fen));
    Evaluate();
    return Current->score;
  }
  // The entry of the current position, or an empty one.
  static HashEntry Entry() {
    const HashEntry* e = HashProbe(Current->key);
    return e ? *e : HashEntry{};
  }
  // The entry of the position after the move m.
  static HashEntry EntryAfter(int m) {
    MakeMove(m);
    const HashEntry e = Entry();
    UnmakeMove(m);
    return e;
  }
};

int Evasion(int beta, int depth, int flags) {
  return Current->turn == White ? ZeroWindowEvasion<White>(beta, depth, flags)
                                : ZeroWindowEvasion<Black>(beta, depth, flags);
}
int ExcludedSearch(int beta, int depth, int excluded) {
  return Current->turn == White ? ExcludedMoveSearch<White>(beta, depth, excluded)
                                : ExcludedMoveSearch<Black>(beta, depth, excluded);
}
int ExcludedEvasion(int beta, int depth, int excluded) {
  return Current->turn == White ? ExcludedMoveEvasion<White>(beta, depth, excluded)
                                : ExcludedMoveEvasion<Black>(beta, depth, excluded);
}

// Both colours of a position: the FEN and its mirror image.
std::vector<std::string> BothColours(const std::string& fen) { return {fen, FlipFen(fen)}; }

TEST_F(ZeroWindow, DrawsAndMateDistanceNeedPlyChecks) {
  const std::string start = StartFen;
  for (const std::string& fen : BothColours(start)) {
    // Knights out and back: the position of four plies ago, reversible 4.
    Load(fen);
    const bool white = Current->turn == White;
    for (const char* m : {white ? "g1f3" : "g8f6", white ? "g8f6" : "g1f3", white ? "f3g1" : "f6g8",
                          white ? "f6g8" : "f3g1"})
      MakeMove(M(m));
    ASSERT_EQ(Current->reversible, 4);
    EXPECT_EQ(ZeroWindowSearch(-500, 4, FlagPlyChecks | FlagEvaluate), 0) << fen;
    Evaluate();
    const int E = Current->score;
    // Without the flag the repetition is not seen: the static return answers.
    EXPECT_EQ(ZeroWindowSearch(-500, 4, 0), E - 90 - 32) << fen;
  }
  for (const std::string& fen : BothColours("4k3/8/8/3p4/8/8/3P4/R3K3 w - - 0 1")) {
    Load(fen);
    Current->reversible = 101;  // set-up starts the count at 0
    EXPECT_EQ(ZeroWindowSearch(-500, 4, FlagPlyChecks), 0) << fen;
    EXPECT_NE(ZeroWindowSearch(-500, 4, 0), 0) << fen;
    // Mate-distance bounds at ply 0.
    EXPECT_EQ(ZeroWindowSearch(-MateValue, 4, FlagPlyChecks), -MateValue);
    EXPECT_EQ(ZeroWindowSearch(MateValue + 1, 4, FlagPlyChecks), MateValue);
    EXPECT_EQ(Evasion(-MateValue, 4, FlagPlyChecks), -MateValue);
  }
}

TEST_F(ZeroWindow, PlyLimitReturnsStaticScoreWithoutProbing) {
  for (const std::string& fen : BothColours("4k3/8/8/3p4/8/8/3P4/R3K3 w - - 0 1")) {
    const int E = Load(fen);
    StateStack[126] = StateStack[0];
    Current = &StateStack[126];
    HashStoreUpper(-20000, 100);  // would answer at once if probed
    EXPECT_EQ(ZeroWindowSearch(0, 6, FlagPlyChecks), E) << fen;
    Current = StateStack;
  }
}

// Static return, razoring and the hash bound without a move: whether the node
// answers without making a move.
TEST_F(ZeroWindow, EarlyReturns) {
  struct Case {
    const char* fen;
    int depth, betaOverE, flags;
    bool early;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/8/8/3P4/R3K3 w - - 0 1", 13, -450, 0, true},  // E - 90 - 104 - 256 >= beta
      {"4k3/8/8/3p4/8/8/3P4/R3K3 w - - 0 1", 2, -106, 0, true},
      {"4k3/8/8/3p4/8/8/3P4/R3K3 w - - 0 1", 2, -106, FlagNeedMove, false},
      {"4k3/8/8/3p4/8/8/3p4/R3K3 w - - 0 1", 2, -106, 0, false},  // enemy pawn on its seventh
  };
  for (const Case& c : cases) {
    for (const std::string& fen : BothColours(c.fen)) {
      ClearTables();
      const int E = Load(fen);
      const u64 before = Nodes;
      const int beta = E + c.betaOverE;
      const int v = ZeroWindowSearch(beta, c.depth, c.flags);
      EXPECT_EQ(Nodes == before, c.early) << fen << " depth " << c.depth;
      if (c.early) {
        EXPECT_EQ(v, E - 90 - 8 * c.depth - 32 * std::max(c.depth - 5, 0)) << fen;
      }
    }
  }
}

TEST_F(ZeroWindow, RazoringTakesTheQuiescenceValueOrTheMargin) {
  for (const std::string& fen : BothColours("r3k3/8/8/3p4/8/8/3P4/4K3 w - - 0 1")) {
    const int E = Load(fen);
    const int beta = E + 60;
    const int q = QSearch(beta - 1, beta, 1, FlagHashProbe);
    ClearTables();
    Load(fen);
    EXPECT_EQ(ZeroWindowSearch(beta, 2, 0), std::max(E + 50, q)) << fen;
  }
}

TEST_F(ZeroWindow, HashBoundWithoutMoveAnswersUnlessAMoveIsNeeded) {
  for (const std::string& fen : BothColours("4k3/8/8/3p4/8/8/3P4/R3K3 w - - 0 1")) {
    for (const int flags : {0, FlagNeedMove}) {
      ClearTables();
      const int E = Load(fen);
      const int beta = E + 10;
      HashStoreLower(0, beta + 100, 20);
      const u64 before = Nodes;
      const int v = ZeroWindowSearch(beta, 4, flags);
      if (flags) {
        EXPECT_NE(Nodes, before) << fen;
      } else {
        EXPECT_EQ(v, beta + 100) << fen;
        EXPECT_EQ(Nodes, before) << fen;
      }
    }
  }
}

// A null-move fail high stores a lower bound without a move at the node's depth.
TEST_F(ZeroWindow, NullMoveConditions) {
  struct Case {
    const char* fen;
    int beta;  // relative to E unless absolute
    bool absolute;
    int flags;
    bool nullMove;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/8/8/3P4/1N2K3 w - - 0 1", -5, false, 0, true},
      {"4k3/8/8/3p4/8/8/2PP4/4K3 w - - 0 1", -5, false, 0, false},  // king and pawns only
      {"4k3/8/8/3p4/8/8/3P4/1N2K3 w - - 0 1", -29999, true, FlagNeedMove, true},
      {"4k3/8/8/3p4/8/8/3P4/1N2K3 w - - 0 1", -30000, true, FlagNeedMove, false},
      {"4k3/8/8/3p4/8/8/3P4/1N2K3 w - - 0 1", -5, false, FlagNoNull, false},
  };
  for (const Case& c : cases) {
    for (const std::string& fen : BothColours(c.fen)) {
      ClearTables();
      const int E = Load(fen);
      const int beta = c.absolute ? c.beta : E + c.beta;
      ZeroWindowSearch(beta, 4, c.flags);
      const HashEntry e = Entry();
      EXPECT_EQ(e.low_depth == 4 && e.move == 0, c.nullMove) << fen << " beta " << beta;
    }
  }
}

TEST_F(ZeroWindow, StalemateStoresExactZeroAtDepth127) {
  for (const std::string& fen : BothColours("k7/8/1Q6/8/8/8/8/K7 b - - 0 1")) {
    Load(fen);
    EXPECT_EQ(ZeroWindowSearch(-5000, 4, FlagNeedMove), 0) << fen;
    const HashEntry e = Entry();
    EXPECT_EQ(e.low, 0);
    EXPECT_EQ(e.high, 0);
    EXPECT_EQ(e.low_depth, 127);
    EXPECT_EQ(e.high_depth, 127);
  }
}

// Far below beta with nothing to capture or check: every move is left out by
// futility, the result is the higher futility bound and no stalemate is told.
TEST_F(ZeroWindow, AllMovesFutileGivesTheFutilityBound) {
  for (const std::string& fen : BothColours("7k/8/6q1/8/8/8/1P6/K7 w - - 0 1")) {
    const int E = Load(fen);
    const int beta = E + 1000;
    EXPECT_EQ(ZeroWindowSearch(beta, 4, 0), E + 32 * 4 + 200) << fen;
    const HashEntry e = Entry();
    EXPECT_EQ(e.high_depth, 4);
    EXPECT_EQ(e.high, E + 328);
    // From depth 10 a fail low is exactly beta - 1.
    ClearTables();
    Load(fen);
    EXPECT_EQ(ZeroWindowSearch(beta, 10, 0), beta - 1) << fen;
  }
}

TEST_F(ZeroWindow, MateInOneFailsHighWithTheMate) {
  for (const std::string& fen : BothColours("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1")) {
    Load(fen);
    const bool white = Current->turn == White;
    EXPECT_EQ(ZeroWindowSearch(30000, 4, 0), MateValue - 1) << fen;
    EXPECT_EQ(MoveText(Current->best), white ? "a1a8" : "a8a1");
    EXPECT_EQ(Entry().move, Current->best);
    // One ply: the razoring's quiescence search sees the mate.
    ClearTables();
    Load(fen);
    EXPECT_EQ(ZeroWindowSearch(30000, 2, 0), MateValue - 1) << fen;
    // From depth 10 a fail high from the node's own moves is clamped to beta.
    ClearTables();
    Load(fen);
    EXPECT_EQ(ZeroWindowSearch(30000, 10, 0), 30000) << fen;
    EXPECT_EQ(MoveText(Current->best), white ? "a1a8" : "a8a1");
    // Without the mating move nothing comes near.
    ClearTables();
    Load(fen);
    EXPECT_LT(ExcludedSearch(30000, 4, M(white ? "a1a8" : "a8a1")), 30000) << fen;
    ClearTables();
    Load(fen);
    EXPECT_GE(ExcludedSearch(30000, 4, 0), 30000) << fen;
  }
}

// One legal evasion (Nh3-g1 against the rook's check): searched at the full
// depth, or one less when it checks (extension 1, not 2).
TEST_F(ZeroWindow, SingleEvasionKeepsTheDepth) {
  struct Case {
    const char* fen;
    int childDepth;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/7N/6PP/r6K w - - 0 1", 6},
      {"8/8/8/8/8/7N/4k1PP/r6K w - - 0 1", 5},
  };
  for (const Case& c : cases) {
    for (const std::string& fen : BothColours(c.fen)) {
      ClearTables();
      const int E = Load(fen);
      const int evasion = M(Current->turn == White ? "h3g1" : "h6g8");
      Evasion(E, 6, 0);
      const HashEntry e = EntryAfter(evasion);
      EXPECT_EQ(std::max(e.low_depth, e.high_depth), c.childDepth) << fen;
      // The other evasions without it: none, so beta - 1.
      Load(fen);
      EXPECT_EQ(ExcludedEvasion(E, 6, evasion), E - 1) << fen;
    }
  }
}

// A hash move that does not answer the check is made, found illegal and
// taken back; the result is that of the search without it.
TEST_F(ZeroWindow, IllegalHashMoveInCheckIsNotSearched) {
  for (const std::string& fen : BothColours("4k3/8/8/8/8/7N/6PP/r6K w - - 0 1")) {
    const int E = Load(fen);
    const int expected = Evasion(E, 4, 0);
    ClearTables();
    Load(fen);
    const int wrong = M(Current->turn == White ? "g2g3" : "g7g6");
    EXPECT_EQ(Evasion(E, 4, wrong), expected) << fen;
    EXPECT_EQ(EntryAfter(wrong).key32, 0u) << fen;
  }
}

// A hash move capturing on the square the opponent just moved to is searched
// a full ply deeper (child at depth 6 from depth 6); another capture is not.
TEST_F(ZeroWindow, HashMoveRecaptureIsExtended) {
  struct Case {
    const char* fen;
    const char* last;  // the opponent's move just played (White's view)
    int childDepth;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "d7d5", 6},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", "g8f6", 4},
  };
  for (const Case& c : cases) {
    for (const bool flip : {false, true}) {
      ClearTables();
      Load(flip ? FlipFen(c.fen) : std::string(c.fen));
      MakeMove(M((flip ? FlipMoveText(c.last) : std::string(c.last)).c_str()));
      Evaluate();
      const int capture = M(flip ? "e5d4" : "e4d5");
      ZeroWindowSearch(Current->score + 10, 6, capture);
      EXPECT_EQ(std::max(EntryAfter(capture).low_depth, EntryAfter(capture).high_depth), c.childDepth)
          << c.fen << (flip ? " flipped" : "");
      UnmakeMove(Current->move);
    }
  }
}

// Near the bottom and below beta only capturing evasions are generated; with
// none, the result is the rung reached.
TEST_F(ZeroWindow, EvasionTargetLadder) {
  struct Case {
    int betaOverE, expectedOverE;
  };
  const Case cases[] = {{5, -10}, {250, 200}, {600, 500}, {1000, 700}, {2000, 1400}};
  for (const Case& c : cases) {
    for (const std::string& fen : BothColours("4k3/8/8/8/8/7N/6PP/r6K w - - 0 1")) {
      ClearTables();
      const int E = Load(fen);
      EXPECT_EQ(Evasion(E + c.betaOverE, 3, 0), E + c.expectedOverE) << fen << " beta E+" << c.betaOverE;
    }
  }
}

TEST_F(ZeroWindow, MateInEvasionIsTheMateScore) {
  for (const std::string& fen : BothColours("4k3/8/8/8/8/8/6PP/r6K w - - 0 1")) {
    Load(fen);
    EXPECT_EQ(Evasion(0, 6, 0), -MateValue) << fen;
  }
}

// The move undoing the side's previous quiet move (Kh1-g1 after Kg1-h1) is
// the only legal move, in check or not.  With beta > 0 it is not searched
// (no node) and the node scores the draw 0; with beta <= 0 it is searched.
TEST_F(ZeroWindow, BackMoveIsSkippedOnlyWhenADrawIsNotEnough) {
  struct Case {
    const char* fen;
    const char* moves[2];  // White's view: the king steps away, the reply
    bool inCheck;
  };
  const Case cases[] = {
      {"k7/8/8/8/8/6p1/6P1/6K1 w - - 0 1", {"g1h1", "a8b8"}, false},
      {"kr6/8/8/8/8/8/5PP1/6K1 w - - 0 1", {"g1h1", "b8h8"}, true},
  };
  for (const Case& c : cases) {
    for (const bool flip : {false, true}) {
      for (const int beta : {1, 0}) {
        ClearTables();
        Load(flip ? FlipFen(c.fen) : std::string(c.fen));
        for (const char* m : c.moves) MakeMove(M((flip ? FlipMoveText(m) : std::string(m)).c_str()));
        Evaluate();
        ASSERT_EQ(Current->reversible, 2);
        const u64 before = Nodes;
        const int v = c.inCheck ? Evasion(beta, 4, 0) : ZeroWindowSearch(beta, 4, 0);
        const std::string where = std::string(c.fen) + (flip ? " flipped" : "") + " beta " + std::to_string(beta);
        if (beta > 0) {
          EXPECT_EQ(v, 0) << where;
          EXPECT_EQ(Nodes, before) << where;
        } else {
          EXPECT_NE(Nodes, before) << where;
        }
        Current = StateStack;
      }
    }
  }
}

// Near the end of the state stack a node without the ply test (as a
// null-move child is) whose null move would be answered by another null
// move: both sides welcome one (beta = E), a stored lower bound without depth
// allows it at depth 12.  No record beyond the last may be used (the
// sanitizer build sees any overflow).
TEST_F(ZeroWindow, NullMovesStayInsideTheStateStack) {
  for (const std::string& fen : BothColours("r3k3/pp6/8/3p4/8/8/PP1P4/R3K2N w - - 0 1")) {
    for (int ply = 122; ply <= 126; ply++) {
      ClearTables();
      const int E = Load(fen);
      StateStack[ply] = StateStack[0];
      Current = &StateStack[ply];
      HashStoreLower(Move(M(Current->turn == White ? "a1b1" : "a8b8")), E, 2);
      const int v = ZeroWindowSearch(E, 12, 0);
      EXPECT_TRUE(v >= -MateValue && v <= MateValue);
      EXPECT_EQ(Current, &StateStack[ply]);
      Current = StateStack;
    }
  }
}

// Deeper searches (internal iterative deepening, singular tests, reductions)
// of game positions leave the position as it was and give a score in range.
TEST_F(ZeroWindow, DeepSearchesRestoreThePosition) {
  const std::vector<std::string> fens = DataFens("bench.epd");
  for (size_t i = 0; i < fens.size(); i += 4) {
    for (const std::string& fen : BothColours(fens[i])) {
      ClearTables();
      const int E = Load(fen);
      const i32 count = HistoryCount;
      const std::string before = CurrentFen();
      for (const int depth : {8, 12, 16, 20, 24}) {
        const int v = ZeroWindowSearch(E + 20, depth, 0);
        EXPECT_TRUE(v >= -MateValue && v <= MateValue) << fen;
        EXPECT_EQ(Current, StateStack);
        EXPECT_EQ(HistoryCount, count);
        EXPECT_EQ(CurrentFen(), before);
      }
    }
  }
}

}  // namespace
