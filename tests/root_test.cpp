// The search driver in-process: the root move list, depth-limited searches
// and what they print, the single-reply answer, searchmoves and multi-PV.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "search/perft.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/timeman.h"
#include "tests/board_helpers.h"
#include "tests/search_driver_helpers.h"

namespace {

struct Limits {
  int depth = 1;              // go depth (plies); 0 = no depth limit
  bool timed = false;         // a (generous) time limit instead of an untimed search
  int multiPV = 1;
  std::vector<std::string> searchMoves;
  int softLimit = 100000000;  // ms, when timed
  int hardLimit = 100000000;  // ms, when timed
  bool moveTime = false;      // as go movetime

  Limits MoveTime(int ms) const {
    Limits l = Timed();
    l.hardLimit = ms;
    l.moveTime = true;
    return l;
  }

  Limits Timed(int soft = 100000000) const {
    Limits l = *this;
    l.timed = true;
    l.softLimit = soft;
    return l;
  }
  Limits Lines(int n) const {
    Limits l = *this;
    l.multiPV = n;
    return l;
  }
  Limits Only(std::vector<std::string> moves) const {
    Limits l = *this;
    l.searchMoves = std::move(moves);
    return l;
  }
};
Limits Depth(int plies) {
  Limits l;
  l.depth = plies;
  return l;
}

class RootTest : public EngineTest {
 protected:
  void SetUp() override { NewGame(true); }
  void TearDown() override {
    SearchLimits.SearchMovesGiven = false;
    SearchLimits.SearchMoveCount = 0;
    SearchOptions.MultiPV = 1;
  }

  // Sets the limits as go would and runs the driver; returns its output.
  static std::string Search(const std::string& fen, const Limits& limits, const std::string& input = "") {
    if (!LoadFen(fen)) return "";
    SearchLimits.Stop = false;
    SearchOutput.Verbose = true;
    SearchLimits.Infinite = !limits.timed;
    SearchLimits.MoveTimeGiven = limits.moveTime;
    SearchLimits.DepthLimit = limits.depth ? 2 * limits.depth + 2 : 128;
    SearchLimits.HardLimit = limits.hardLimit;
    SearchLimits.SoftLimit = limits.softLimit;
    SearchOptions.MultiPV = limits.multiPV;
    SearchLimits.SearchMovesGiven = !limits.searchMoves.empty();
    SearchLimits.SearchMoveCount = 0;
    for (const std::string& m : limits.searchMoves) SearchLimits.SearchMoves[SearchLimits.SearchMoveCount++] = Move(M(m.c_str()));
    SearchOutput.StartTick = SearchOutput.LastFlushTick = TickCount();
    SearchLimits.Searching = true;
    return DriverIo::Capture([] { IterativeDeepening(); }, input);
  }

  static std::vector<std::string> RootList() {
    std::vector<std::string> out;
    for (int i = 0; RootMoves[i].move; i++) out.push_back(MoveText(int(RootMoves[i].move)));
    return out;
  }
};

std::string BestMoveLine(const std::string& output) {
  for (const std::string& line : SplitLines(output))
    if (StartsWith(line, "bestmove ")) return line;
  return "";
}

std::string BestMoveOf(const std::string& output) {
  std::string line = BestMoveLine(output);
  if (line.empty()) return "";
  line = line.substr(9);
  return line.substr(0, line.find(' '));
}

// The bare depth lines of the root search, in order.
std::vector<std::string> DepthLines(const std::string& output) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(output))
    if (StartsWith(line, "info depth ") && line.find(' ', 11) == std::string::npos) out.push_back(line);
  return out;
}

// The root list holds exactly the moves the search's picker and legality
// filter produce, each once, also written into the root state's move list.
TEST_F(RootTest, RootListIsTheLegalMoveSet) {
  std::vector<std::string> fens = DataFens("bench.epd");
  fens.push_back("k7/8/8/8/8/8/1r6/K7 w - - 0 1");            // one reply
  fens.push_back("4k3/8/8/8/8/8/8/4K2q w - - 0 1");           // in check
  fens.push_back("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");           // stalemate
  fens.push_back("8/8/8/KPp4r/8/8/8/7k w - c6 0 1");          // en passant uncovering the king
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    if (!LoadFen(fen)) continue;
    Evaluate();
    const u64 expected = Perft(1).leaves;
    Evaluate();
    BuildRootMoves();
    EXPECT_EQ(u64(RootMoveCount), expected);
    const std::vector<std::string> list = RootList();
    EXPECT_EQ(list.size(), size_t(RootMoveCount));
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
    EXPECT_EQ(Moves(Current->moves), list);
  }
}

TEST_F(RootTest, SearchMovesRestrictTheRootList) {
  LoadFen(StartFen);
  SearchLimits.SearchMovesGiven = true;
  SearchLimits.SearchMoves[0] = Move(M("e2e4"));
  SearchLimits.SearchMoves[1] = Move(M("g1f3"));
  SearchLimits.SearchMoves[2] = Move(M("e2e5"));  // not a move here
  SearchLimits.SearchMoveCount = 3;
  Evaluate();
  BuildRootMoves();
  std::vector<std::string> list = RootList();
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"e2e4", "g1f3"}));
  EXPECT_FALSE(RootHasSingleMove());

  // The search then only answers with a listed move.
  const std::string out = Search(StartFen, Depth(2).Only({"a2a3"}));
  EXPECT_EQ(BestMoveOf(out), "a2a3") << out;
  EXPECT_TRUE(RootHasSingleMove());
}

// go depth N runs the iterations 2, 4, ..., 2N and answers with the best move.
TEST_F(RootTest, DepthLimitedSearches) {
  struct Case {
    const char* fen;
    int depth;
    const char* best;  // nullptr: any move
  };
  const Case cases[] = {
      {"7k/8/8/8/3q4/8/8/K2R4 w - - 0 1", 1, "d1d4"},      // the hanging queen
      {"k2r4/8/8/3Q4/8/8/8/7K b - - 0 1", 1, "d8d5"},      // the same for black
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "a1a8"},    // mate in one
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, "a8a1"},
      {"6k1/5ppp/8/8/8/8/1q6/R5K1 w - - 0 1", 3, "a1a8"},  // mate in one before the queen
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const std::string out = Search(c.fen, Depth(c.depth));
    std::vector<std::string> expected;
    for (int d = 1; d <= c.depth; d++) expected.push_back("info depth " + std::to_string(d));
    EXPECT_EQ(DepthLines(out), expected) << out;
    ASSERT_FALSE(BestMoveLine(out).empty()) << out;
    if (c.best) {
      EXPECT_EQ(BestMoveOf(out), c.best) << out;
    }
    EXPECT_FALSE(SearchLimits.Searching);
    EXPECT_EQ(Current, StateStack);
    EXPECT_EQ(RootStats.LastDepth, 2 * c.depth);
  }
}

// With a time limit a single legal move is answered after a depth-4 search,
// reported as depth 6.
TEST_F(RootTest, SingleReply) {
  const std::string out = Search("k7/8/8/8/8/8/1r6/K7 w - - 0 1", Depth(0).Timed());
  EXPECT_EQ(DepthLines(out), std::vector<std::string>{"info depth 2"}) << out;
  bool reported = false;
  for (const std::string& line : SplitLines(out)) reported |= StartsWith(line, "info depth 6 ");
  EXPECT_TRUE(reported) << out;
  EXPECT_EQ(BestMoveOf(out), "a1b2") << out;
  EXPECT_EQ(RootStats.LastDepth, 128);
  EXPECT_TRUE(RootHasSingleMove());
}

// The PV hash result of an earlier search: reported at once, the iterations
// go on from the depth after it, and a timed search whose estimate for that
// depth reaches the time limit plays the move without searching.
TEST_F(RootTest, PvHashAnswers) {
  std::string out = Search(StartFen, Depth(2));
  EXPECT_EQ(DepthLines(out), (std::vector<std::string>{"info depth 1", "info depth 2"})) << out;

  out = Search(StartFen, Depth(4));
  EXPECT_TRUE(StartsWith(out, "info depth 2 ")) << out;
  EXPECT_EQ(DepthLines(out), (std::vector<std::string>{"info depth 3", "info depth 4"})) << out;

  RootStats.LastIterationTime = 0;
  out = Search(StartFen, Depth(0).Timed(0));
  EXPECT_EQ(DepthLines(out), std::vector<std::string>{}) << out;
  EXPECT_FALSE(BestMoveOf(out).empty()) << out;
  EXPECT_EQ(RootStats.LastDepth, 128);

  // With the option off the iterations start from the beginning again.
  SearchOptions.PVHashOption = false;
  out = Search(StartFen, Depth(1));
  EXPECT_EQ(DepthLines(out), std::vector<std::string>{"info depth 1"}) << out;
  SearchOptions.PVHashOption = true;
}

// An abandoned search (stop read by the poll, or the time up) answers with
// the best move so far from the root position as it was.
TEST_F(RootTest, AbandonedSearchAnswers) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  for (int timed = 0; timed < 2; timed++) {
    SCOPED_TRACE(timed ? "time up" : "stop");
    NewGame(true);
    const std::string out = timed ? Search(fen, Depth(0).MoveTime(50)) : Search(fen, Depth(0), "stop\n");
    EXPECT_FALSE(BestMoveOf(out).empty()) << out;
    EXPECT_TRUE(SearchLimits.Stop);
    EXPECT_FALSE(SearchLimits.Searching);
    EXPECT_EQ(Current, StateStack);
    EXPECT_EQ(CurrentFen(), fen);
    EXPECT_TRUE(LoadFen(fen) && IsLegalGameMove(M(BestMoveOf(out).c_str()))) << out;
  }
}

// From depth 14 on the iterations search inside a window around the previous
// score (here planted through the PV hash at depth 12): a fail high goes on
// one ply deeper, each failure doubles the widening, and at 512 a full
// window follows at the same depth.
TEST_F(RootTest, AspirationWindow) {
  const char* fen = "8/8/8/4k3/8/8/8/4K2R w K - 0 1";
  struct Case {
    int planted;
    int depth;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Fail high five times (beta up to 256), the depth rising once within the limit.
      {-1000, 8, {"info depth 7", "info depth 8", "info depth 8", "info depth 8", "info depth 8", "info depth 8"}},
      // Fail low five times at the same depth, then the full window, then the next iteration.
      {3000, 8, {"info depth 7", "info depth 7", "info depth 7", "info depth 7", "info depth 7", "info depth 7",
                 "info depth 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    NewGame(true);
    LoadFen(fen);
    Evaluate();
    PvHashStore(Move(M("h1h8")), c.planted, 12, 0, 0);
    const std::string out = Search(fen, Depth(c.depth));
    EXPECT_EQ(DepthLines(out), c.lines) << out;
    EXPECT_EQ(RootStats.LastDepth, 16);
  }
}

// A position without legal moves is answered with its score and the null move.
TEST_F(RootTest, NoLegalMoveAnswersTheNullMove) {
  const std::pair<const char*, const char*> cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0\nbestmove 0000\n"},
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0\nbestmove 0000\n"},
  };
  for (const auto& [fen, answer] : cases) {
    EXPECT_EQ(Search(fen, Depth(3)), answer) << fen;
    EXPECT_EQ(RootStats.BestMove, 0);
    EXPECT_FALSE(SearchLimits.Searching);
  }
}

// The next iteration searches the moves by their keys, largest first, equal
// keys in their old order; afterwards only the first keeps a key (2).
TEST_F(RootTest, RootOrderFollowsTheKeys) {
  LoadFen(StartFen);
  Evaluate();
  BuildRootMoves();
  std::vector<std::string> before = RootList();
  ASSERT_EQ(before.size(), 20u);
  const int keys[] = {0, 5, 0, 7, 2, 5};
  for (int i = 0; i < 6; i++) RootMoves[i].key = keys[i];
  SearchOutput.Verbose = false;
  RootStats.PrevScore = -32760;
  RootSearch(-32760, 32760, 2);
  const std::vector<std::string> after = RootList();
  std::vector<std::string> expected = {before[3], before[1], before[5], before[4], before[0], before[2]};
  expected.insert(expected.end(), before.begin() + 6, before.end());
  EXPECT_EQ(after, expected);
  SearchOutput.Verbose = true;
}

// The root's hash move: the main table's first entry of the position (its
// lower-bound depth, -256 without a move), replaced by the PV hash's first
// entry of the position when that one is deeper and has a move.  It leads the
// list; the moves before it move back one place in their order.
TEST_F(RootTest, HashMoveLeadsTheRootList) {
  LoadFen(StartFen);
  Evaluate();
  BuildRootMoves();
  const std::vector<std::string> plain = RootList();
  ASSERT_EQ(plain.size(), 20u);
  const u64 key = Current->key;
  const u32 key32 = u32(key);
  const int x = M(plain[5].c_str()), y = M(plain[9].c_str()), z = M(plain[12].c_str());

  struct Main {
    bool match;
    int move, lowDepth, highDepth;
  };
  struct Pv {
    bool match;
    int move, depth;
  };
  struct Case {
    const char* what;
    std::vector<Main> main;  // bucket entries from the first
    std::vector<Pv> pv;
    int expected;  // the move in front, 0: the plain order
    std::vector<std::string> only;
  };
  const Case cases[] = {
      {"none", {}, {}, 0, {}},
      {"main table", {{true, x, 10, 0}}, {}, x, {}},
      {"PV hash shallower", {{true, x, 10, 0}}, {{true, y, 8}}, x, {}},
      {"PV hash as deep", {{true, x, 10, 0}}, {{true, y, 10}}, x, {}},
      {"PV hash deeper", {{true, x, 10, 0}}, {{true, y, 11}}, y, {}},
      {"upper bound depth does not count", {{true, x, 10, 60}}, {{true, y, 20}}, y, {}},
      {"main entry without a move", {{true, 0, 50, 50}}, {{true, y, 0}}, y, {}},
      {"PV entry without a move", {{true, x, 10, 0}}, {{true, 0, 20}}, x, {}},
      {"first matching entries", {{false, z, 90, 0}, {true, x, 4, 0}, {true, z, 30, 0}},
       {{false, y, 90}, {true, 0, 0}, {true, y, 40}}, x, {}},
      {"not a move here", {{true, M("a1a5"), 10, 0}}, {}, 0, {}},
      {"not among the searchmoves", {{true, x, 10, 0}}, {}, 0, {plain[1], plain[7]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearHashTables();
    HashEntry* h = HashBucket(key);
    for (size_t i = 0; i < c.main.size(); i++)
      h[i] = HashEntry{c.main[i].match ? key32 : key32 ^ 1, HashDate, u16(c.main[i].move), 0, 0, 0,
                       u8(c.main[i].lowDepth), u8(c.main[i].highDepth)};
    PvHashEntry* p = PvHashBucket(key);
    for (size_t i = 0; i < c.pv.size(); i++)
      p[i] = PvHashEntry{c.pv[i].match ? key32 : key32 ^ 1, HashDate, u16(c.pv[i].move), 0, 0, u8(c.pv[i].depth), 0, 0};
    SearchLimits.SearchMovesGiven = !c.only.empty();
    SearchLimits.SearchMoveCount = 0;
    for (const std::string& m : c.only) SearchLimits.SearchMoves[SearchLimits.SearchMoveCount++] = Move(M(m.c_str()));
    BuildRootMoves();
    std::vector<std::string> expected;
    for (const std::string& m : plain)
      if (c.only.empty() || std::find(c.only.begin(), c.only.end(), m) != c.only.end()) expected.push_back(m);
    if (c.expected) {
      const auto at = std::find(expected.begin(), expected.end(), MoveText(c.expected));
      ASSERT_NE(at, expected.end());
      std::rotate(expected.begin(), at, at + 1);
    }
    EXPECT_EQ(RootList(), expected);
    EXPECT_EQ(Moves(Current->moves), expected);
  }
  SearchLimits.SearchMovesGiven = false;
  SearchLimits.SearchMoveCount = 0;
  ClearHashTables();
}

// The PV hash shortcut of a timed search: a stored result of depth d for the
// first root move is played at once when the time estimated to search to d
// again (the last iteration's time, halved for every ply d lies below the last
// depth, as a real power) reaches the soft limit, cut to 30 percent (20 when
// the singular margin exceeds 20) when the entry's singular test went deep
// enough (d - min(d / 2, 12)) with a margin above 10.  Only within 8
// half-plies of the last depth, never in an untimed search.  The iterations
// start after d, which here is already the depth limit, so nothing is searched.
TEST_F(RootTest, PvHashShortcutLimits) {
  struct Case {
    int d, lastDepth, lastTime, soft, eb, ed;
    bool timed, played;
  };
  const Case cases[] = {
      {12, 12, 1000, 1000, 0, 0, true, true},
      {12, 12, 999, 1000, 0, 0, true, false},
      {12, 10, 1000, 1000, 0, 0, true, true},  // deeper than the last search: its time
      {12, 15, 1000, 353, 0, 0, true, true},   // 0.5^1.5 x 1000 = 353.55
      {12, 15, 1000, 354, 0, 0, true, false},
      {12, 20, 1600, 100, 0, 0, true, true},   // 0.5^4 x 1600
      {12, 21, 1000000, 1, 0, 0, true, false}, // more than 8 half-plies below
      {12, 12, 300, 1000, 39, 6, true, true},  // margin 11: 30 percent
      {12, 12, 299, 1000, 39, 6, true, false},
      {12, 12, 300, 1000, 40, 6, true, false}, // margin 10: the whole limit
      {12, 12, 300, 1000, 0, 5, true, false},  // singular test too shallow
      {12, 12, 200, 1000, 29, 6, true, true},  // margin 21: 20 percent
      {12, 12, 200, 1000, 30, 6, true, false}, // margin 20: 30 percent
      {30, 30, 200, 1000, 0, 18, true, true},  // 30 - min(15, 12)
      {30, 30, 300, 1000, 0, 17, true, false},
      {12, 12, 1000, 1000, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "d " << c.d << " last " << c.lastDepth << " time " << c.lastTime << " soft "
                                    << c.soft << " eb " << c.eb << " ed " << c.ed << " timed " << c.timed);
    NewGame(true);
    LoadFen(StartFen);
    Evaluate();
    PvHashStore(Move(M("e2e4")), 50, c.d, c.eb, c.ed);
    RootStats.LastDepth = c.lastDepth;
    RootStats.LastIterationTime = c.lastTime;
    Limits limits = Depth(c.d / 2);
    if (c.timed) limits = limits.Timed(c.soft);
    const std::string out = Search(StartFen, limits);
    EXPECT_EQ(BestMoveOf(out), "e2e4") << out;
    EXPECT_EQ(DepthLines(out), std::vector<std::string>{}) << out;
    EXPECT_EQ(RootStats.BestScore, 50);
    EXPECT_EQ(RootStats.LastDepth, c.played ? 128 : c.lastDepth);
    EXPECT_EQ(RootStats.LastIterationTime, c.played ? 0 : c.lastTime);
  }
}

// Multi-PV: the list stays sorted by score with the best move on top; with
// more lines wanted than moves, every move is a line.
TEST_F(RootTest, MultiPV) {
  std::string out = Search("7k/8/8/8/3q4/8/8/K2R4 w - - 0 1", Depth(2).Lines(2));
  EXPECT_EQ(BestMoveOf(out), "d1d4") << out;
  EXPECT_EQ(MultiPVMove(MultiPVList[0]), M("d1d4"));
  int count = 0;
  for (; count < MultiPVListSize && MultiPVList[count]; count++) {
  }
  EXPECT_EQ(count, RootMoveCount);
  for (int i = 1; i < 2; i++) EXPECT_GE(MultiPVScore(MultiPVList[i - 1]), MultiPVScore(MultiPVList[i]));

  // Three lines of the start position: the lines in score order, every other
  // move scored at most the weakest line, each move once.
  out = Search(StartFen, Depth(3).Lines(3));
  ASSERT_EQ(RootMoveCount, 20);
  std::set<int> seen;
  for (int i = 0; i < 20; i++) {
    ASSERT_NE(MultiPVList[i], 0);
    seen.insert(MultiPVMove(MultiPVList[i]));
    if (i > 0 && i < 3) {
      EXPECT_GE(MultiPVScore(MultiPVList[i - 1]), MultiPVScore(MultiPVList[i]));
    }
    if (i >= 3) {
      EXPECT_LE(MultiPVScore(MultiPVList[i]), MultiPVScore(MultiPVList[2])) << i;
    }
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(MultiPVList[20], 0);
  EXPECT_EQ(BestMoveOf(out), MoveText(MultiPVMove(MultiPVList[0]))) << out;

  // Two legal moves, three lines wanted.
  out = Search("7k/8/8/8/8/8/r7/K1r5 w - - 0 1", Depth(1).Lines(3));
  EXPECT_EQ(BestMoveOf(out), "a1a2") << out;
  EXPECT_EQ(RootMoveCount, 1);
  out = Search("7k/8/8/8/8/8/r7/K7 w - - 0 1", Depth(1).Lines(3));
  ASSERT_EQ(RootMoveCount, 2);
  EXPECT_EQ(MultiPVMove(MultiPVList[0]), M("a1a2"));
  EXPECT_EQ(MultiPVMove(MultiPVList[1]), M("a1b1"));
  EXPECT_EQ(MultiPVList[2], 0);
  EXPECT_EQ(BestMoveOf(out), "a1a2") << out;
}

}  // namespace
