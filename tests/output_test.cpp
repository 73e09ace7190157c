// The search output: score text, bound words, the variation walk through
// the hash tables (its stops and its guard against unplayable hash moves) and
// the closing lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "core/makemove.h"
#include "driver/commands.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search_driver_helpers.h"

namespace {

// Small private hash tables in place of the engine's for each test.
class OutputTest : public EngineTest {
 protected:
  static constexpr i64 Entries = 65536;

  void SetUp() override {
    saved_ = SavedSearchState{};
    savedMask_ = HashMask;
    savedTable_ = HashTable;
    savedPvTable_ = PvHashTable;
    NewGame(false);
    table_.assign(Entries, HashEntry{});
    pvTable_.assign(size_t(PvHashEntries), PvHashEntry{});
    HashTable = table_.data();
    PvHashTable = pvTable_.data();
    HashMask = Entries - 4;
    for (int i = 1; i < StackSize; i++) memset(&StateStack[i], 0, sizeof(PlyState));
    Nodes = 0;
    SearchOutput.StartTick = TickCount();
  }
  void TearDown() override {
    HashTable = savedTable_;
    PvHashTable = savedPvTable_;
    HashMask = savedMask_;
    saved_.Restore();
  }

  // The main-table bucket of the current position gets a lower bound with
  // move: in the given entry, or in the first free (or own) one.
  void StoreMoveWord(int move, int depth = 10, int slot = -1) {
    HashEntry* bucket = &table_[size_t((Current->key >> 32) & u64(HashMask))];
    const u32 key32 = u32(Current->key);
    if (slot < 0)
      for (slot = 0; slot < 3; slot++)
        if (bucket[slot].key32 == key32 || bucket[slot].move == 0) break;
    HashEntry& h = bucket[slot];
    h.key32 = key32;
    h.move = u16(move);
    h.low_depth = u8(depth);
  }
  void StoreMove(const char* text, int depth = 10, int slot = -1) { StoreMoveWord(M(text), depth, slot); }
  void StorePvMove(const char* text, int depth) {
    PvHashEntry& h = *PvHashBucket(Current->key);
    h.key32 = u32(Current->key);
    h.move = u16(M(text));
    h.depth = u8(depth);
  }
  // Stores each move of the line in the position it is played from.
  void StoreLine(const std::vector<const char*>& line) {
    std::vector<int> played;
    for (const char* text : line) {
      StoreMove(text);
      const int m = M(text);
      Evaluate();
      MakeMove(m);
      played.push_back(m);
    }
    for (auto it = played.rbegin(); it != played.rend(); ++it) UnmakeMove(*it);
  }
  // The walk from Current, as text.
  static std::string Walk(int capacity = 64) {
    PVCapacity = capacity;
    PVLength = 0;
    ExtractPV();
    std::string out;
    for (int i = 0; i < PVLength; i++) {
      if (i) out += ' ';
      out += MoveText(PVLine[i]);
    }
    EXPECT_EQ(PVLine[PVLength], 0);
    return out;
  }
  // What f printed, with the milliseconds of every time field shown as T.
  template <class F>
  static std::string Printed(F f) {
    testing::internal::CaptureStdout();
    f();
    static const std::regex time(" time [0-9]+ ");
    return std::regex_replace(testing::internal::GetCapturedStdout(), time, " time T ");
  }

  SavedSearchState saved_;
  i64 savedMask_;
  HashEntry* savedTable_;
  PvHashEntry* savedPvTable_;
  std::vector<HashEntry> table_;
  std::vector<PvHashEntry> pvTable_;
};

TEST(ScoreText, MateAndCentipawns) {
  struct Case {
    int score;
    std::string text;
  } cases[] = {
      {31000, "mate 880"}, {32759, "mate 1"},  {32757, "mate 2"},   {30001, "mate 1380"}, {-32758, "mate -1"},
      {-32760, "mate 0"},  {-30001, "mate -1380"}, {30000, "cp 30000"}, {-30000, "cp -30000"}, {0, "cp 0"},
  };
  for (const Case& c : cases) {
    const ScoreText s = ScoreToText(c.score);
    EXPECT_EQ(s.prefix + std::to_string(s.value), c.text) << c.score;
  }
}

TEST_F(OutputTest, SearchInfoBoundWordsAndVariation) {
  ASSERT_TRUE(LoadFen(StartFen));
  StoreLine({"e2e4", "e7e5", "g1f3", "b8c6"});
  RootStats.BestMove = Move(M("e2e4"));
  struct Case {
    int alpha, beta, score;
    std::string score_text;
  } cases[] = {
      {-50, 50, 20, "cp 20"},
      {-50, 50, 50, "cp 50 lowerbound"},
      {-50, 50, -50, "cp -50 upperbound"},
      {-32760, 32760, 32759, "mate 1"},
      {-32758, -30000, -32758, "mate -1 upperbound"},
  };
  // Long enough ago that the speed of these few nodes is 0.
  SearchOutput.StartTick = u32(TickCount() - 1000000000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    // The root search zeroes the records above the root before each move.
    for (int i = 1; i < StackSize; i++) memset(&StateStack[i], 0, sizeof(PlyState));
    Nodes = 0;
    const std::string out = Printed([&] { SearchInfo(7, c.alpha, c.beta, c.score, InfoLineMove()); });
    EXPECT_EQ(out, "info depth 7 seldepth 0 score " + c.score_text + " nodes 4 nps 0 time T pv e2e4 e7e5 g1f3 b8c6\n");
  }
  EXPECT_EQ(CurrentFen(), StartFen);
  EXPECT_EQ(Current, StateStack);
  // Without a best move yet the first root move leads; with neither there is no line.
  RootStats.BestMove = 0;
  const RootMove savedFirst = RootMoves[0];
  RootMoves[0].move = u32(M("d2d4"));
  Nodes = 0;
  EXPECT_EQ(Printed([] { SearchInfo(2, -50, 50, 0, InfoLineMove()); }), "info depth 2 seldepth 4 score cp 0 nodes 1 nps 0 time T pv d2d4\n");
  RootMoves[0].move = 0;
  EXPECT_EQ(Printed([] { SearchInfo(2, -50, 50, 0, InfoLineMove()); }), "");
  RootMoves[0] = savedFirst;
  RootStats.BestMove = Move(M("e2e4"));
  SearchOutput.Verbose = false;
  EXPECT_EQ(Printed([] { SearchInfo(7, -50, 50, 0, InfoLineMove()); }), "");
}

TEST_F(OutputTest, SeldepthCountsEvaluatedPlies) {
  ASSERT_TRUE(LoadFen(StartFen));
  RootStats.BestMove = Move(M("d2d4"));
  for (int i = 1; i <= 5; i++) StateStack[i].att[0] = 1;
  StateStack[7].att[0] = 1;  // not consecutive
  const std::string out = Printed([] { SearchInfo(3, -50, 50, 0, InfoLineMove()); });
  EXPECT_EQ(out.substr(0, 40), "info depth 3 seldepth 5 score cp 0 nodes");
}

TEST_F(OutputTest, NpsIsZeroAtZeroMilliseconds) {
  EXPECT_EQ(NodesPerSecond(12345, 0), 0);
  EXPECT_EQ(NodesPerSecond(1000, 3), 333333);
  EXPECT_EQ(NodesPerSecond(u64(1) << 40, 1000), i64(1) << 40);
}

TEST_F(OutputTest, WalkPrefersTheDeepestEntry) {
  ASSERT_TRUE(LoadFen(StartFen));
  StoreMove("a2a3", 6, 0);
  StoreMove("b2b3", 9, 1);
  StoreMove("c2c3", 9, 2);  // same depth: the first one found stays
  StoreMoveWord(0, 20, 3);  // deeper, but without a move
  EXPECT_EQ(Walk(1), "b2b3");
  // A deeper entry of another position in the bucket is not the position's.
  table_[size_t((Current->key >> 32) & u64(HashMask)) + 3].key32 ^= 1;
  table_[size_t((Current->key >> 32) & u64(HashMask)) + 3].move = u16(M("e2e4"));
  EXPECT_EQ(Walk(1), "b2b3");
  StorePvMove("d2d4", 9);  // not deeper
  EXPECT_EQ(Walk(1), "b2b3");
  StorePvMove("d2d4", 10);
  EXPECT_EQ(Walk(1), "d2d4");
  EXPECT_EQ(Walk(0), "");
}

TEST_F(OutputTest, WalkStopsAtARepetition) {
  // The game's g1f3 is in the key history; the walk returns to it four plies on.
  PositionCommand("position startpos moves g1f3");
  StoreLine({"g8f6", "f3g1", "f6g8", "g1f3", "g8f6"});
  EXPECT_EQ(Walk(), "g8f6 f3g1 f6g8 g1f3");
  EXPECT_EQ(Current, StateStack);
  EXPECT_EQ(HistoryCount, 1);
  // More reversible plies than the key history holds: only what is there is compared.
  ASSERT_TRUE(LoadFen(StartFen));
  StateStack[0].reversible = 90;
  StoreLine({"b1c3", "b8c6", "g1f3", "g8f6", "c3b5"});
  EXPECT_EQ(Walk(), "b1c3 b8c6 g1f3 g8f6 c3b5");
}

TEST_F(OutputTest, WalkRefusesUnplayableHashMoves) {
  struct Case {
    const char *fen, *move;
  } cases[] = {
      // No own piece on the origin, a blocked path, the opponent's piece.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e3e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "d1h5"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5"},
      // Castling through an attacked square.
      {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1"},
      // A pinned piece leaving its line.
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3"},
      // Not answering check; stepping into check.
      {"4k3/8/8/8/8/8/3P4/4K2r w - - 0 1", "d2d3"},
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    ASSERT_TRUE(LoadFen(c.fen));
    StoreMove(c.move);
    EXPECT_EQ(Walk(), "");
    EXPECT_EQ(CurrentFen(), c.fen);
    EXPECT_EQ(Current, StateStack);
    EXPECT_EQ(CompareWithSetup(), "");
  }
  // A collision deeper in the line ends the variation there.
  ASSERT_TRUE(LoadFen(StartFen));
  StoreLine({"e2e4", "e7e5"});
  Evaluate();
  MakeMove(M("e2e4"));
  Evaluate();
  MakeMove(M("e7e5"));
  StoreMove("e7e5");  // black's move again, with white to move
  UnmakeMove(M("e7e5"));
  UnmakeMove(M("e2e4"));
  EXPECT_EQ(Walk(), "e2e4 e7e5");
  EXPECT_EQ(CurrentFen(), StartFen);
}

TEST_F(OutputTest, WalkEndsAtCapacityAndBeforeThePlyStackRunsOut) {
  // A random game of 160 moves that never repeats a position, each move
  // stored as the hash move of the position it is played from.
  ASSERT_TRUE(LoadFen(StartFen));
  std::vector<int> line;
  std::vector<u64> seen{Current->key};
  u64 random = 0x9e3779b97f4a7c15ull;
  while (line.size() < 160) {
    int moves[256];
    const int n = LegalMoves(moves);
    int chosen = 0;
    for (int tries = 0; tries < 4 * n && !chosen; tries++) {
      const int m = moves[NextRandom(random) % u64(n)];
      MakeMove(m);
      if (std::find(seen.begin(), seen.end(), Current->key) == seen.end()) chosen = m;
      UnmakeMove(m);
    }
    ASSERT_NE(chosen, 0) << "game ended after " << line.size();
    StoreMoveWord(chosen);
    Evaluate();
    MakeMove(chosen);
    StateStack[0] = *Current;  // the game's moves stay below the root
    Current = StateStack;
    seen.push_back(Current->key);
    line.push_back(chosen);
  }

  ASSERT_TRUE(LoadFen(StartFen));
  PVCapacity = 200;
  PVLength = 0;
  ExtractPV();
  EXPECT_EQ(PVLength, 64);
  for (int i = 0; i < 64; i++) EXPECT_EQ(PVLine[i], line[size_t(i)]) << i;
  EXPECT_EQ(PVLine[64], 0);

  // Started 100 plies up the stack, the walk ends at its last record.
  for (int i = 0; i < 100; i++) {
    Evaluate();
    MakeMove(line[size_t(i)]);
  }
  PVCapacity = 64;
  PVLength = 0;
  ExtractPV();
  EXPECT_EQ(PVLength, StackSize - 1 - 100);
  EXPECT_EQ(PVLine[PVLength], 0);
  EXPECT_EQ(Ply(), 100);
  for (int i = 99; i >= 0; i--) UnmakeMove(line[size_t(i)]);
  EXPECT_EQ(CurrentFen(), StartFen);
}

TEST_F(OutputTest, MultiPVInfoLines) {
  ASSERT_TRUE(LoadFen(StartFen));
  StoreLine({"e2e4", "e7e5"});
  StoreLine({"d2d4", "d7d5", "c2c4"});
  SearchOutput.StartTick = u32(TickCount() - 1000000000u);
  std::fill(MultiPVList, MultiPVList + MultiPVListSize, 0);
  MultiPVList[0] = MultiPVEntry(M("d2d4"), 40);
  MultiPVList[1] = MultiPVEntry(M("e2e4"), -32758);
  MultiPVList[2] = MultiPVEntry(M("g1f3"), 10);
  struct Case {
    int multiPV, searchedIndex;
    std::vector<std::string> lines;
  } cases[] = {
      // Lines after the one just searched still hold the previous depth.
      {2, 0,
       {"info multipv 1 depth 9 score cp 40 nodes 3 nps 0 time T pv d2d4 d7d5 c2c4",
        "info multipv 2 depth 8 score mate -1 nodes 5 nps 0 time T pv e2e4 e7e5"}},
      {3, 2,
       {"info multipv 1 depth 9 score cp 40 nodes 3 nps 0 time T pv d2d4 d7d5 c2c4",
        "info multipv 2 depth 9 score mate -1 nodes 5 nps 0 time T pv e2e4 e7e5",
        "info multipv 3 depth 9 score cp 10 nodes 6 nps 0 time T pv g1f3"}},
      // More lines wanted than the list holds.
      {5, 1,
       {"info multipv 1 depth 9 score cp 40 nodes 3 nps 0 time T pv d2d4 d7d5 c2c4",
        "info multipv 2 depth 9 score mate -1 nodes 5 nps 0 time T pv e2e4 e7e5",
        "info multipv 3 depth 8 score cp 10 nodes 6 nps 0 time T pv g1f3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiPV);
    Nodes = 0;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(Printed([&] { MultiPVInfo(MultiPVList, c.multiPV, 9, c.searchedIndex); }), expected);
    EXPECT_EQ(CurrentFen(), StartFen);
  }
  // A full list ends at its last entry.
  for (int i = 0; i < MultiPVListSize; i++) MultiPVList[i] = MultiPVEntry(M("a2a3"), i);
  const std::string out = Printed([] { MultiPVInfo(MultiPVList, 1000, 1, 200); });
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), MultiPVListSize);
  std::fill(MultiPVList, MultiPVList + MultiPVListSize, 0);
}

TEST_F(OutputTest, ReportBestMove) {
  ASSERT_TRUE(LoadFen(StartFen));
  // No legal move: mated or stalemated, and the null move.
  RootStats.BestScore = -32760;
  EXPECT_EQ(Printed([] { ReportBestMove(); }), "info depth 0 score mate 0\nbestmove 0000\n");
  RootStats.BestScore = 0;
  EXPECT_EQ(Printed([] { ReportBestMove(); }), "info depth 0 score cp 0\nbestmove 0000\n");

  RootStats.BestScore = 35;
  RootStats.BestMove = Move(M("e2e4"));
  EXPECT_EQ(Printed([] { ReportBestMove(); }), "info nodes 0 time T score cp 35\nbestmove e2e4\n");
  StoreLine({"e2e4", "c7c5", "g1f3"});
  Nodes = 4321;
  EXPECT_EQ(Printed([] { ReportBestMove(); }), "info nodes 4321 time T score cp 35\nbestmove e2e4 ponder c7c5\n");
  EXPECT_EQ(CurrentFen(), StartFen);

  // The best move of a search in another position is not played for the
  // ponder move; a mate score is shown as a mate.
  ASSERT_TRUE(LoadFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
  RootStats.BestScore = 32759;
  Nodes = 4321;
  EXPECT_EQ(Printed([] { ReportBestMove(); }), "info nodes 4321 time T score mate 1\nbestmove e2e4\n");
  EXPECT_EQ(CompareWithSetup(), "");
  SearchOutput.Verbose = false;
  EXPECT_EQ(Printed([] { ReportBestMove(); }), "");
}

// The time field counts the milliseconds since go.
TEST_F(OutputTest, TimeSinceGo) {
  ASSERT_TRUE(LoadFen(StartFen));
  RootStats.BestMove = Move(M("e2e4"));
  SearchOutput.StartTick = u32(TickCount() - 250);
  testing::internal::CaptureStdout();
  ReportBestMove();
  const std::string out = testing::internal::GetCapturedStdout();
  unsigned ms = 0;
  ASSERT_EQ(sscanf(out.c_str(), "info nodes %*d time %u", &ms), 1) << out;
  EXPECT_GE(ms, 250u);
  EXPECT_LT(ms, 60000u);
}

// A go is answered once: stop and ponderhit answer only a search that waits
// for them.
TEST_F(OutputTest, AnswerWaitingGo) {
  ASSERT_TRUE(LoadFen(StartFen));
  RootStats.BestMove = Move(M("e2e4"));
  SearchLimits.AnswerPending = false;
  EXPECT_EQ(Printed([] { AnswerWaitingGo(); }), "");
  SearchLimits.AnswerPending = true;
  EXPECT_EQ(Printed([] { AnswerWaitingGo(); }), "info nodes 0 time T score cp 0\nbestmove e2e4\n");
  EXPECT_FALSE(SearchLimits.AnswerPending);
  EXPECT_EQ(Printed([] { AnswerWaitingGo(); }), "");
}

TEST_F(OutputTest, ReportBestMoveKeepsTheCpuTimeBank) {
  ASSERT_TRUE(LoadFen(StartFen));
  SearchOutput.Verbose = false;
  // Still unset after a new game: stays unset for the next go.
  ReportBestMove();
  EXPECT_EQ(ClockBanks.ClockBank, BankUnset);
  // Never below the increment.
  ClockBanks.ClockBank = 200;
  ClockBanks.IncrementBank = 100;
  SearchOutput.StartTick = u32(TickCount() - 500);
  ReportBestMove();
  EXPECT_EQ(ClockBanks.ClockBank, 100);
  ClockBanks.ClockBank = 2000000000;
  ClockBanks.IncrementBank = 2000000000;
  ReportBestMove();
  EXPECT_EQ(ClockBanks.ClockBank, INT32_MAX);
}

}  // namespace
