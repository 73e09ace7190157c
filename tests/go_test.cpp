// The go command's limits (parsed in-process, no search started), the time
// check's rules and the input poll's abandon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "driver/commands.h"
#include "driver/engine.h"
#include "driver/uci.h"
#include "platform/platform.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search_driver_helpers.h"

namespace {

class GoTest : public EngineTest {
 protected:
  void SetUp() override {
    saved_ = SavedSearchState{};
    NewGame(false);
  }
  void TearDown() override { saved_.Restore(); }
  SavedSearchState saved_;
};

constexpr const char* WhiteToMove = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* BlackToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

TEST_F(GoTest, LimitsFromTheParameters) {
  struct Case {
    const char* line;
    const char* fen;
    bool ponderOption, cpuTime;
    bool infinite, moveTime;
    int hard, soft, depthLimit;
  } cases[] = {
      // time 59000 after the reserve of 1000; 29 moves to plan for.
      {"go wtime 60000 winc 0", WhiteToMove, false, false, false, false, 19666, 2034, 128},
      {"go wtime 60000 btime 60000", WhiteToMove, false, false, false, false, 19666, 2034, 128},
      // Black's own clock; movestogo 1 stays 1, the reserve is half the clock.
      {"go wtime 5 winc 7 btime 2000 binc 1000 movestogo 1", BlackToMove, false, false, false, false, 333, 1000,
       128},
      // movestogo 40 plans for at most 29 moves, with the increment.
      {"go wtime 60000 winc 1000 movestogo 40", WhiteToMove, false, false, false, false, 19666, 3034, 128},
      {"go movetime 5000", WhiteToMove, false, false, false, true, 5000, 500000, 128},
      // Pondering is untimed until ponderhit, with the limits of the clock.
      {"go ponder wtime 60000", WhiteToMove, false, false, true, false, 19666, 2034, 128},
      {"go ponder wtime 60000", WhiteToMove, true, false, true, false, 19666, 2440, 128},
      // A later keyword overrides an earlier one.
      {"go depth 5 wtime 1000", WhiteToMove, false, false, false, false, 166, 17, 12},
      {"go wtime 1000 depth 5", WhiteToMove, false, false, true, false, 166, 17, 12},
      {"go", WhiteToMove, false, false, true, false, 0, 0, 128},
      {"go infinite", WhiteToMove, false, false, true, false, 0, 0, 128},
      // CPUTime plans with a tenth of the first clock seen after a new game.
      {"go wtime 600000", WhiteToMove, false, true, false, false, 19666, 2034, 128},
      // Missing or malformed numbers read as 0; no time leaves nothing, and
      // a shallow search answers at once.
      {"go wtime", WhiteToMove, false, false, false, false, 0, 0, 10},
      {"go wtime x winc -50", WhiteToMove, false, false, false, false, 0, -50, 10},
      {"go  wtime  3000   winc 100 ", WhiteToMove, false, false, false, false, 666, 168, 128},
      // A depth beyond the ply stack is no limit; unknown words are passed over.
      {"go depth 5000 foo", WhiteToMove, false, false, true, false, 0, 0, 128},
      {"go depth", WhiteToMove, false, false, true, false, 0, 0, 2},
      // Clock values at the top of the range do not overflow.
      {"go wtime 2147483647 winc 2147483647", WhiteToMove, true, false, false, false, 715827549, 2147483647, 128},
      {"go movetime 99999999", WhiteToMove, false, false, false, true, 99999999, 2147483647, 128},
  };
  SearchOptions.MoveOverhead = 0;  // the overhead has its own cases below
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    NewGame(false);
    ASSERT_TRUE(LoadFen(c.fen));
    SearchOptions.PonderOption = c.ponderOption;
    SearchOptions.CPUTimeOption = c.cpuTime;
    SearchLimits.Stop = true;
    SearchLimits = GoLimits(c.line);
    EXPECT_EQ(SearchLimits.Infinite, c.infinite);
    EXPECT_EQ(SearchLimits.MoveTimeGiven, c.moveTime);
    EXPECT_EQ(SearchLimits.HardLimit, c.hard);
    EXPECT_EQ(SearchLimits.SoftLimit, c.soft);
    EXPECT_EQ(SearchLimits.DepthLimit, c.depthLimit);
    EXPECT_FALSE(SearchLimits.Stop);
    EXPECT_FALSE(SearchLimits.SearchMovesGiven);
  }
}

// Node and mate limits, and pondering until ponderhit; a new go starts
// without the last one's limits and with no answer owed.
TEST_F(GoTest, NodeMateAndPonderLimits) {
  struct Case {
    const char* line;
    i64 nodes;
    int mate;
    bool pondering, infinite;
  } cases[] = {
      {"go nodes 20000", 20000, 0, false, true},
      {"go nodes 0", 1, 0, false, true},  // at least one node
      {"go nodes 5000 wtime 1000", 5000, 0, false, false},
      {"go mate 3", 0, 3, false, true},
      {"go mate -2", 0, 1, false, true},
      {"go mate 99999", 0, 1000, false, true},
      {"go ponder wtime 1000", 0, 0, true, true},
      {"go wtime 1000", 0, 0, false, false},
  };
  ASSERT_TRUE(LoadFen(WhiteToMove));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SearchLimits.AnswerPending = true;
    SearchLimits = GoLimits(c.line);
    EXPECT_EQ(SearchLimits.NodeLimit, c.nodes);
    EXPECT_EQ(SearchLimits.MateLimit, c.mate);
    EXPECT_EQ(SearchLimits.Pondering, c.pondering);
    EXPECT_EQ(SearchLimits.Infinite, c.infinite);
    EXPECT_FALSE(SearchLimits.AnswerPending);
  }
}

// The Move Overhead (and the measured lag) is charged for every move the
// clock must still last (movestogo, else ExpectedMoves), not off movetime or
// the CPUTime bank, before the reserve and the shares; with nothing left the
// engine answers at once, and the hard limit never reaches past the clock
// less one charge.
TEST_F(GoTest, MoveOverheadIsChargedPerExpectedMove) {
  struct Case {
    const char* line;
    const char* fen;
    int overhead, lag;
    bool cpuTime;
    int hard, soft;
    int depthLimit = 128;  // 10: the shallow search of a clock with nothing left
    i64 poll = NodesBetweenPolls;  // a short hard limit polls more often
  } cases[] = {
      // 60000 less 29 charges of 50 less the reserve of 1000: 57550 to plan with.
      {"go wtime 60000 winc 0", WhiteToMove, 50, 0, false, 19183, 1984},
      // The lag adds to each charge: 29 x 100 off.
      {"go wtime 60000 winc 0", WhiteToMove, 50, 50, false, 18700, 1934},
      // 1000 less 290, half of it kept back; the increment's share.
      {"go wtime 1000 winc 10", WhiteToMove, 10, 0, false, 118, 22, 128, 118 * 128},
      // movestogo 1: one charge; movestogo 10: nine.
      {"go wtime 5 winc 7 btime 2000 binc 1000 movestogo 1", BlackToMove, 100, 0, false, 316, 950},
      {"go wtime 3000 winc 0 movestogo 10", WhiteToMove, 100, 0, false, 366, 122},
      // A few ms beyond the charges: next to nothing; at or below them, nothing.
      {"go wtime 1460 winc 5", WhiteToMove, 50, 0, false, 1, 5, 128, FewestNodesBetweenPolls},
      {"go wtime 1450 winc 5", WhiteToMove, 50, 0, false, 0, 0, 10, FewestNodesBetweenPolls},
      // 0.5 s with the default overhead: the base time is kept, every move shallow.
      {"go wtime 500 winc 5", WhiteToMove, 100, 0, false, 0, 0, 10, FewestNodesBetweenPolls},
      {"go wtime 4000 winc 100", WhiteToMove, 5000, 0, false, 0, 0, 10, FewestNodesBetweenPolls},
      {"go wtime 1 winc 0", WhiteToMove, 0, 0, false, 0, 0, 10, FewestNodesBetweenPolls},
      {"go wtime 30 depth 2", WhiteToMove, 50, 0, false, 0, 0, 6},
      // Pondering stays untimed and as deep as it likes until ponderhit.
      {"go ponder wtime 30 winc 5", WhiteToMove, 50, 0, false, 0, 0, 128, FewestNodesBetweenPolls},
      // movetime is the GUI's own limit; the CPUTime bank is the engine's clock.
      {"go wtime 1000 movetime 300", WhiteToMove, 50, 0, false, 300, 30000},
      {"go wtime 30 movetime 300", WhiteToMove, 50, 0, false, 300, 30000},
      {"go wtime 600000", WhiteToMove, 50, 0, true, 19666, 2034},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    NewGame(false);
    ASSERT_TRUE(LoadFen(c.fen));
    SearchOptions.MoveOverhead = c.overhead;
    SearchOptions.CPUTimeOption = c.cpuTime;
    ClockLag.Lag = c.lag;
    SearchLimits = GoLimits(c.line);
    EXPECT_EQ(SearchLimits.HardLimit, c.hard);
    EXPECT_EQ(SearchLimits.SoftLimit, c.soft);
    EXPECT_EQ(SearchLimits.DepthLimit, c.depthLimit);
    EXPECT_EQ(SearchLimits.PollInterval, c.poll);
  }
  SearchOptions.CPUTimeOption = false;
  ASSERT_TRUE(LoadFen(WhiteToMove));
  for (int overhead : {0, 10, 50, 500})
    for (int lag : {0, 40})
      for (int clock = 0; clock <= 3000; clock += 7)
        for (int inc : {0, 5, 100, 2000})
          for (int movestogo : {0, 1, 2, 40}) {
            NewGame(false);
            SearchOptions.MoveOverhead = overhead;
            ClockLag.Lag = lag;
            SearchLimits = GoLimits(("go wtime " + std::to_string(clock) + " winc " + std::to_string(inc) +
                                     (movestogo ? " movestogo " + std::to_string(movestogo) : std::string()))
                                        .c_str());
            const int left = clock > overhead + lag ? clock - overhead - lag : 0;
            EXPECT_LE(SearchLimits.HardLimit, left) << clock << " " << inc << " " << overhead;
            EXPECT_LE(SearchLimits.SoftLimit, left) << clock << " " << inc << " " << overhead;
          }
}

// The lag of the GUI's clock: measured between two timed goes of the same
// side once the first was answered, smoothed, bounded, and reset by a new game.
TEST_F(GoTest, ClockLagFromTheGuisClock) {
  ASSERT_TRUE(LoadFen(WhiteToMove));
  SearchOptions.MoveOverhead = 100;
  struct Step {
    const char* line;
    int used;  // ms the answer took (-1: not answered)
    int lag;   // the estimate after the go
  } steps[] = {
      {"go wtime 10000 winc 100", 200, 0},  // nothing to compare with yet
      {"go wtime 9900 winc 100", 200, 0},   // fell by 200 - 100 for 200 of own time: no lag
      {"go wtime 9400 winc 100", 100, 200},  // fell by 600 for 200: a lag of 400, half of it
      {"go wtime 9300 winc 100", -1, 175},  // a lag of 100: a quarter of the way down
      {"go wtime 9200 winc 100", 100, 175},  // the last go had no answer: nothing measured
      {"go wtime 9300 winc 100", 100, 131},  // no lag (the clock gained): the estimate decays
      {"go ponder wtime 5000 winc 100", 100, 131},  // a ponder search's own time is not the GUI's
      {"go wtime 5000 winc 100", 0, 131},
      {"go wtime 1000 winc 100", 0, 1000},  // a lag of 4100, taken as 4000: bounded
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    SearchLimits = GoLimits(step.line);
    EXPECT_EQ(ClockLag.Lag, step.lag);
    if (step.used >= 0) RecordMoveTime(step.used);
  }
  NewGame(false);
  EXPECT_EQ(ClockLag.Lag, 0);
}

TEST_F(GoTest, CpuTimeBanksAreSetOncePerGame) {
  ASSERT_TRUE(LoadFen(WhiteToMove));
  SearchLimits = GoLimits("go wtime 600000 winc 2000");
  EXPECT_EQ(ClockBanks.ClockBank, 60000);
  EXPECT_EQ(ClockBanks.IncrementBank, 200);
  // Later clocks leave the banks alone; with the option on they are planned with.
  ClockBanks.ClockBank = 3000;
  SearchOptions.CPUTimeOption = true;
  SearchLimits = GoLimits("go wtime 600000 winc 2000");
  EXPECT_EQ(ClockBanks.ClockBank, 3000);
  EXPECT_EQ(SearchLimits.HardLimit, 666);               // (3000 - 1000) / 3
  EXPECT_EQ(SearchLimits.SoftLimit, (29 * 200 + 2000) / 29);
}

TEST_F(GoTest, SearchMoves) {
  struct Case {
    const char* line;
    std::vector<std::string> moves;
    bool infinite;
  } cases[] = {
      {"go searchmoves e2e4 d2d4 wtime 1000", {"e2e4", "d2d4"}, false},
      {"go searchmoves", {}, true},
      // The word that ends the list counts as a keyword, later moves do not.
      {"go searchmoves g1f3 infinite b1c3", {"g1f3"}, true},
      {"go searchmoves g1f3 x b1c3 wtime 10", {"g1f3"}, false},
      // A square pair too short for a move text is skipped.
      {"go searchmoves e2 a2a3", {"a2a3"}, true},
      // A second list adds to the first.
      {"go searchmoves e2e4 movetime 50 searchmoves d2d4", {"e2e4", "d2d4"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(LoadFen(WhiteToMove));
    SearchLimits = GoLimits(c.line);
    EXPECT_TRUE(SearchLimits.SearchMovesGiven);
    EXPECT_EQ(SearchLimits.Infinite, c.infinite);
    std::vector<std::string> got;
    for (int i = 0; i < SearchLimits.SearchMoveCount; i++) got.push_back(MoveText(SearchLimits.SearchMoves[i]));
    EXPECT_EQ(got, c.moves);
  }
  // A promotion keeps its piece; a list longer than the table is cut at 256.
  ASSERT_TRUE(LoadFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
  SearchLimits = GoLimits("go searchmoves b7b8n b7b8b");
  ASSERT_EQ(SearchLimits.SearchMoveCount, 2);
  EXPECT_EQ(SearchLimits.SearchMoves[0], M("b7b8n"));
  EXPECT_EQ(SearchLimits.SearchMoves[1], M("b7b8b"));
  std::string line = "go searchmoves";
  for (int i = 0; i < 300; i++) line += " e1e2";
  SearchLimits = GoLimits(line.c_str());
  EXPECT_EQ(SearchLimits.SearchMoveCount, 256);
  // The next go starts without the list.
  SearchLimits = GoLimits("go wtime 1000");
  EXPECT_FALSE(SearchLimits.SearchMovesGiven);
  EXPECT_EQ(SearchLimits.SearchMoveCount, 0);
}

TEST_F(GoTest, TimeCheckRulesInOrder) {
  // Every case starts from a timed search with these limits and statistics.
  auto base = [] {
    SearchLimits.Infinite = false;
    SearchLimits.MoveTimeGiven = false;
    SearchLimits.HardLimit = 10000;
    SearchLimits.SoftLimit = 1000;
    RootStats.ScoreDropped = false;
    RootStats.BestMoveChanged = false;
    RootStats.FirstMoveFailedLow = false;
    RootStats.BestMoveStable = true;
    RootStats.SingularLevel = 2;
  };
  struct Case {
    const char* name;
    void (*change)();
    int elapsed;
    bool hardOnly, stop;
  } cases[] = {
      {"infinite", [] { SearchLimits.Infinite = true; }, 1000000, false, false},
      {"past the hard limit", [] {}, 10001, true, true},
      {"at the hard limit, hard only", [] {}, 10000, true, false},
      {"hard only ignores the soft rules", [] {}, 5001, true, false},
      {"half the hard limit", [] { SearchLimits.SoftLimit = 100000; }, 5001, false, true},
      {"half the hard limit with movetime",
       [] {
         SearchLimits.SoftLimit = 100000;
         SearchLimits.MoveTimeGiven = true;
       },
       5001, false, false},
      {"score dropped", [] { RootStats.ScoreDropped = true; }, 4000, false, false},
      {"past the soft limit", [] {}, 1001, false, true},
      {"at the soft limit, best move changed", [] { RootStats.BestMoveChanged = true; }, 1000, false,
       false},
      {"first move failed low", [] { RootStats.FirstMoveFailedLow = true; }, 900, false, false},
      {"past 70%", [] {}, 701, false, true},
      {"past 60%, unstable", [] { RootStats.BestMoveStable = false; }, 700, false, false},
      {"past 60%", [] {}, 601, false, true},
      {"not singular", [] { RootStats.SingularLevel = 0; }, 600, false, false},
      {"singular, past 30%", [] { RootStats.SingularLevel = 1; }, 301, false, true},
      {"singular, at 30%", [] { RootStats.SingularLevel = 1; }, 300, false, false},
      {"doubly singular, past 20%", [] {}, 201, false, true},
      {"doubly singular, at 20%", [] {}, 200, false, false},
      // 100 x 80,000,000 does not fit 32 bits.
      {"large limits",
       [] {
         SearchLimits.HardLimit = 2000000000;
         SearchLimits.SoftLimit = 100000000;
       },
       80000000, false, true},
      {"large limits, below 70%",
       [] {
         SearchLimits.HardLimit = 2000000000;
         SearchLimits.SoftLimit = 100000000;
         RootStats.BestMoveStable = false;
       },
       69000000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base();
    c.change();
    EXPECT_EQ(TimeCheck(c.elapsed, c.hardOnly), c.stop);
  }
}

// One input poll; true when it abandons the search.
bool PollAbandons(bool hardOnly) {
  try {
    InputPoll(hardOnly);
  } catch (const SearchAbort&) {
    return true;
  }
  return false;
}

// The poll of a running timed search, with the clock started ago ms back.
struct PollCase {
  const char* name;
  std::string input;
  int ago;       // ms since go
  int flushAgo;  // ms since the last current-move line
  bool stop;     // Stop set before the poll
  bool infinite;
  bool hardOnly;
  bool abandons;
  std::string printed;
  bool pendingLeft;  // the current-move line still waits
  bool singleMove = false;  // the root has one legal move
};

TEST_F(GoTest, InputPoll) {
  const std::string currmove = "info currmove e2e4 currmovenumber 1\n";
  const PollCase cases[] = {
      {"nothing to do", "", 100, 100, false, false, true, false, "", true},
      {"stop set", "", 100, 100, true, false, false, true, "", true},
      {"stop read", "stop\n", 100, 100, false, false, false, true, "", true},
      {"isready answered, search goes on", "isready\nisready\n", 100, 100, false, false, false, false,
       "readyok\nreadyok\n", true},
      {"past the hard limit", "", 10001, 100, false, false, true, true, "", true},
      {"past the hard limit, untimed", "", 10001, 100, false, true, true, false, "", true},
      // Past the soft limit: only the polls between iterations stop.
      {"past the soft limit", "", 1001, 100, false, false, true, false, "", true},
      {"past the soft limit between iterations", "", 1001, 100, false, false, false, true, "", true},
      // The current-move line: after 5 s of search, at most once a second.
      // (The clock runs on while the poll is reached, so the cases that must
      // not print keep clear of the millisecond boundaries.)
      {"current move, early", "", 4500, 4500, false, true, true, false, "", true},
      {"current move", "", 5001, 1001, false, true, true, false, currmove, false},
      {"current move, just printed", "", 9000, 500, false, true, true, false, "", true},
      {"current move before abandoning", "", 10001, 2000, false, false, true, true, currmove, false},
      // ponderhit during the search: the timed search goes on, or ends when time is up.
      {"ponderhit", "ponderhit\n", 100, 100, false, true, false, false, "", true},
      {"ponderhit after the time", "ponderhit\n", 10001, 100, false, true, false, true, "", true},
      {"ponderhit with one legal move", "ponderhit\n", 100, 100, false, true, false, true, "", true, true},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    SearchLimits.Searching = true;
    SearchOutput.Verbose = true;
    SearchLimits.Stop = c.stop;
    SearchLimits.Infinite = c.infinite;
    SearchLimits.MoveTimeGiven = false;
    SearchLimits.HardLimit = 10000;
    SearchLimits.SoftLimit = 1000;
    RootStats.ScoreDropped = RootStats.BestMoveChanged = RootStats.FirstMoveFailedLow = false;
    RootStats.BestMoveStable = true;
    RootStats.SingularLevel = 0;
    RootStats.LastIterationTime = 0;
    const u32 now = TickCount();
    SearchOutput.StartTick = u32(now - u32(c.ago));
    SearchOutput.LastFlushTick = u32(now - u32(c.flushAgo));
    snprintf(SearchOutput.PendingText, sizeof SearchOutput.PendingText, "%s", currmove.c_str());
    const RootMove savedSecond = RootMoves[1];
    RootMoves[1].move = c.singleMove ? 0 : 1;
    bool abandoned = false;
    const std::string printed = DriverIo::Capture([&] { abandoned = PollAbandons(c.hardOnly); }, c.input);
    RootMoves[1] = savedSecond;
    EXPECT_EQ(abandoned, c.abandons);
    EXPECT_EQ(SearchLimits.Stop, c.abandons);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(SearchOutput.PendingText[0] != 0, c.pendingLeft);
  }
}

// The poll reaches the command loop only through the hook that the start-up
// installs; without it nothing waiting is read.
TEST_F(GoTest, InputPollReadsCommandsThroughTheHook) {
  EXPECT_EQ(ExecuteWaitingCommands, &ExecuteWaitingInput);
  void (*const installed)() = ExecuteWaitingCommands;
  ExecuteWaitingCommands = nullptr;
  SearchLimits.Searching = true;
  SearchLimits.Stop = false;
  SearchLimits.Infinite = true;
  SearchOutput.StartTick = TickCount();
  bool abandoned = false;
  const std::string printed = DriverIo::Capture([&] { abandoned = PollAbandons(false); }, "isready\nstop\n");
  ExecuteWaitingCommands = installed;
  EXPECT_FALSE(abandoned);
  EXPECT_FALSE(SearchLimits.Stop);
  EXPECT_EQ(printed, "");
}

// The command that stops the search is the last one the poll reads: the
// next one waits for the command loop.
TEST_F(GoTest, InputPollReadsNoFurtherThanStop) {
  SearchLimits.Searching = true;
  SearchLimits.Stop = false;
  SearchLimits.Infinite = true;
  SearchOutput.StartTick = TickCount();
  bool abandoned = false;
  const std::string printed = DriverIo::Capture([&] {
    abandoned = PollAbandons(false);
    printf("poll ended\n");
    fflush(stdout);
    SearchLimits.Searching = false;
    ExecuteWaitingInput();
  }, "stop\nisready\n");
  EXPECT_TRUE(abandoned);
  EXPECT_EQ(printed, "poll ended\nreadyok\n");
}

// A new game, a go and the EPD test start from the one reset of the limits.
TEST_F(GoTest, EveryWayInResetsTheLimitsAlike) {
  auto dirty = [] {
    SearchLimitsRecord& l = SearchLimits;
    l.Stop = true;
    l.Searching = true;
    l.MoveTimeGiven = l.SearchMovesGiven = true;
    l.Infinite = false;
    l.SearchMoveCount = 3;
    l.HardLimit = l.SoftLimit = 7;
    l.DepthLimit = 5;
    // The EPD test's and the benchmark's own settings.
    l.FirstDepth = 4;
    l.PollInput = l.AnswersGo = false;
    l.FixedIterations = true;
  };
  auto fields = [] {
    const SearchLimitsRecord& l = SearchLimits;
    return std::vector<i64>{l.Stop,       l.Searching,  l.Infinite,  l.MoveTimeGiven,   l.SearchMovesGiven,
                            l.SearchMoveCount, l.HardLimit, l.SoftLimit, l.DepthLimit, l.FirstDepth,
                            l.PollInput,  l.FixedIterations, l.AnswersGo};
  };
  dirty();
  ResetSearchLimits();
  const std::vector<i64> reset = fields();
  EXPECT_EQ(reset, (std::vector<i64>{0, 0, 1, 0, 0, 0, 0, 0, 128, 2, 1, 0, 1}));
  dirty();
  NewGame(false);
  EXPECT_EQ(fields(), reset);
  dirty();
  SearchLimits = GoLimits("go");
  EXPECT_EQ(fields(), reset);
}

}  // namespace
