// Playing through pipes as a GUI or a match manager does: every go is
// answered exactly once (positions without moves, empty searchmoves lists,
// restarts and the epd command included), the closing line shows mate scores,
// every line with nodes carries the time, go nodes and go mate end the search
// by themselves (go infinite with any limit waits for stop), a proven mate
// ends the iterations, an instant answer shows the true mate distance, exact
// commands tolerate trailing blanks, and the bench command line prints its
// signature.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "tests/board_helpers.h"
#include "tests/engine_process.h"

namespace {

using Lines = std::vector<std::string>;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

int CountPrefix(const Lines& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : lines) n += StartsWith(line, prefix);
  return n;
}

// The score text ("cp 12", "mate -3") of an info line, "" when it has none.
std::string ScoreOf(const std::string& line) {
  static const std::regex score(" score ((cp|mate) -?[0-9]+)");
  std::smatch m;
  return std::regex_search(line, m, score) ? m[1].str() : "";
}

// The nodes field of an info line, -1 when it has none.
long long NodesOf(const std::string& line) {
  static const std::regex nodes(" nodes ([0-9]+)");
  std::smatch m;
  return std::regex_search(line, m, nodes) ? std::stoll(m[1].str()) : -1;
}

// Every info line that reports nodes also reports the milliseconds since go.
void ExpectTimeWithNodes(const Lines& lines) {
  static const std::regex time(" time [0-9]+( |$)");
  for (const std::string& line : lines)
    if (StartsWith(line, "info") && NodesOf(line) >= 0) {
      EXPECT_TRUE(std::regex_search(line, time)) << line;
    }
}

// The last info line before the bestmove line ("" when none).
std::string ClosingInfo(const Lines& lines) {
  for (size_t i = lines.size(); i-- > 0;)
    if (StartsWith(lines[i], "info")) return lines[i];
  return "";
}

// Shared-memory objects whose names carry pid as a field.
Lines ObjectsOf(int pid) {
  Lines found;
  const std::string field = "_" + std::to_string(pid);
  if (DIR* d = opendir("/dev/shm")) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.find("VESK_") == std::string::npos) continue;
      for (size_t at = name.find(field); at != std::string::npos; at = name.find(field, at + 1)) {
        const size_t end = at + field.size();
        if (end == name.size() || name[end] == '_') {
          found.push_back(name);
          break;
        }
      }
    }
    closedir(d);
  }
  return found;
}

class Playing : public EngineTest {
 protected:
  void TearDown() override {
    if (engine_.pid <= 0 || engine_.ended) return;
    engine_.SendLine("quit");
    engine_.Wait();
  }
  void StartWith(const EngineProcess::Options& options) {
    ASSERT_TRUE(engine_.Start(options));
    ASSERT_TRUE(engine_.ReadThroughBanner());
  }

  // Lines up to and including the next bestmove line.
  Lines ReadAnswer() {
    Lines lines;
    std::string line;
    while (engine_.ReadLine(line)) {
      lines.push_back(line);
      if (StartsWith(line, "bestmove")) break;
    }
    EXPECT_TRUE(!lines.empty() && StartsWith(lines.back(), "bestmove")) << "no bestmove";
    return lines;
  }

  // After an answer: nothing more is printed, and neither stop nor ponderhit
  // (with no go waiting) prints anything.
  void ExpectNoSecondAnswer() {
    EXPECT_EQ(CountPrefix(engine_.Sync(), "bestmove"), 0);
    EXPECT_EQ(engine_.Ask("stop"), Lines{});
    EXPECT_EQ(engine_.Ask("ponderhit"), Lines{});
  }

  EngineProcess engine_;
};

// The move of a bestmove line is legal in the position fen.
void ExpectLegal(const std::string& fen, const std::string& bestmove) {
  ASSERT_TRUE(StartsWith(bestmove, "bestmove ")) << bestmove;
  std::string move = bestmove.substr(9);
  move = move.substr(0, move.find(' '));
  ASSERT_TRUE(LoadFen(fen));
  EXPECT_TRUE(IsLegalGameMove(StringToMove(move.c_str()))) << bestmove << " in " << fen;
}

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* Mated = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
constexpr const char* Stalemated = "7k/8/6QK/8/8/8/8/8 b - - 0 1";
constexpr const char* MateIn1 = "7k/8/6K1/8/8/8/8/R7 w - - 0 1";           // a1a8
constexpr const char* MateIn2 = "7k/8/8/6K1/8/8/8/1R6 w - - 0 1";          // g5g6 h8g8 b1b8
constexpr const char* MateIn3 =                                             // black mates
    "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1";
constexpr const char* PawnOnA7 = "4k3/P7/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* SingleReply = "k7/8/8/8/8/8/6r1/7K w - - 0 1";     // h1g2 only

struct GoCase {
  const char* name;
  const char* fen;
  const char* go;
  const char* waitsFor;  // "" = answers by itself, else "stop", "ponderhit" or "ucinewgame"
  const char* moves;     // the bestmove is one of these ("" = any legal move)
  const char* closing;   // the last info line begins with this ("" = any)
  const char* score;     // score text of the last info line ("" = any)
  bool infoString;       // an "info string" line explains the search
};

const GoCase GoCases[] = {
    {"depth", Start, "go depth 3", "", "", "", "", false},
    {"movetime", Start, "go movetime 100", "", "", "", "", false},
    {"clock", Start, "go wtime 1000 btime 1000 winc 10 binc 10 movestogo 5", "", "", "", "", false},
    {"clock, black", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
     "go wtime 900 btime 800 winc 0 binc 20", "", "", "", "", false},
    {"infinite", Start, "go infinite", "stop", "", "", "", false},
    {"ponder, stop", Start, "go ponder wtime 60000 btime 60000", "stop", "", "", "", false},
    // A ponder search that ends by itself answers once, at ponderhit.
    {"ponder depth", Start, "go ponder depth 5", "ponderhit", "", "", "", false},
    {"infinite, ran out of depths", MateIn1, "go infinite", "stop", "a1a8", "", "mate 1", false},
    {"searchmoves", Start, "go depth 3 searchmoves a2a3 h2h3", "", "a2a3 h2h3", "", "", false},
    // A list that leaves no move searches them all.
    {"searchmoves, garbage", Start, "go depth 2 searchmoves zz", "", "", "", "", true},
    {"searchmoves, under-promotion", PawnOnA7, "go depth 2 searchmoves a7a8r", "", "", "", "", true},
    {"single reply", SingleReply, "go wtime 10000 btime 10000", "", "h1g2", "", "", false},
    {"checkmated", Mated, "go depth 1", "", "0000", "info depth 0 score mate 0", "mate 0", false},
    {"checkmated, clock", Mated, "go wtime 1000 btime 1000", "", "0000", "info depth 0 score mate 0", "mate 0",
     false},
    {"checkmated, infinite", Mated, "go infinite", "stop", "0000", "info depth 0 score mate 0", "mate 0", false},
    {"stalemated", Stalemated, "go depth 1", "", "0000", "info depth 0 score cp 0", "cp 0", false},
    {"stalemated, movetime", Stalemated, "go movetime 50", "", "0000", "info depth 0 score cp 0", "cp 0", false},
    // Mates below seven plies reach the closing line as mate scores.
    {"mate in 1", MateIn1, "go depth 4", "", "a1a8", "", "mate 1", false},
    {"mate in 2", MateIn2, "go depth 6", "", "g5g6", "", "mate 2", false},
    {"mate in 3", MateIn3, "go depth 8", "", "", "", "mate 3", false},
    // go mate ends once a mate that short is proven; otherwise it is infinite.
    {"go mate 2", MateIn2, "go mate 2", "", "g5g6", "", "mate 2", false},
    {"go mate 5, mate in 3", MateIn3, "go mate 5", "", "", "", "mate 3", false},
    {"go mate 2, mate in 3", MateIn3, "go mate 2", "stop", "", "", "", false},
    // Infinite means infinite: whatever limit comes with it, the answer waits for stop.
    {"infinite, depth", Start, "go infinite depth 3", "stop", "", "", "", false},
    {"depth, infinite", Start, "go depth 3 infinite", "stop", "", "", "", false},
    {"infinite, nodes", Start, "go infinite nodes 1000", "stop", "", "", "", false},
    {"infinite, mate", MateIn1, "go infinite mate 1", "stop", "a1a8", "", "mate 1", false},
    {"infinite, mate, single reply", SingleReply, "go infinite mate 1", "stop", "h1g2", "", "", false},
    // A new game answers the go still waiting before it forgets it.
    {"infinite, depth, new game", Start, "go infinite depth 3", "ucinewgame", "", "", "", false},
    {"checkmated, go nodes", Mated, "go nodes 1000", "", "0000", "info depth 0 score mate 0", "mate 0", false},
};

TEST_F(Playing, EveryGoIsAnsweredOnce) {
  StartWith({});
  // With no go waiting, stop and ponderhit print nothing, before any search too.
  EXPECT_EQ(engine_.Ask("stop"), Lines{});
  EXPECT_EQ(engine_.Ask("ponderhit"), Lines{});
  for (const GoCase& c : GoCases) {
    SCOPED_TRACE(c.name);
    // A new game each: what a timed search left in the hash differs from run to run.
    engine_.SendLine("ucinewgame");
    engine_.SendLine(std::string("position fen ") + c.fen);
    engine_.SendLine(c.go);
    Lines lines;
    if (*c.waitsFor) {
      // Also well after the search could have ended by itself.
      lines = engine_.Sync();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      for (const std::string& line : engine_.Sync()) lines.push_back(line);
      EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
      engine_.SendLine(c.waitsFor);
    }
    for (const std::string& line : ReadAnswer()) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    const std::string& bestmove = lines.back();
    if (std::string(c.moves) == "0000") {
      EXPECT_EQ(bestmove, "bestmove 0000");
    } else {
      ExpectLegal(c.fen, bestmove);
      if (*c.moves) {
        const std::string move = bestmove.substr(9, bestmove.find(' ', 9) - 9);
        EXPECT_NE((std::string(" ") + c.moves + " ").find(" " + move + " "), std::string::npos) << bestmove;
      }
    }
    const std::string closing = ClosingInfo(lines);
    EXPECT_TRUE(StartsWith(closing, c.closing)) << closing;
    if (*c.score) {
      EXPECT_EQ(ScoreOf(closing), c.score) << closing;
    }
    EXPECT_EQ(CountPrefix(lines, "info string ") > 0, c.infoString);
    ExpectTimeWithNodes(lines);
    ExpectNoSecondAnswer();
  }
}

// go nodes stops by itself once the node total of all processes reaches the
// limit, also when helpers add their nodes faster than the master polls.
TEST_F(Playing, GoNodesStopsNearTheLimit) {
  StartWith({});
  // The processors the engine may use: the default of its Threads option.
  int processors = 1;
  for (const std::string& line : engine_.Ask("uci"))
    if (StartsWith(line, "option name Threads ")) processors = std::stoi(line.substr(line.rfind(' ') + 1));
  for (const auto& [threads, limit] : {std::pair{1, 20000LL}, {1, 100000LL}, {8, 20000LL}, {8, 100000LL}}) {
    SCOPED_TRACE(testing::Message() << threads << " processes, " << limit << " nodes");
    engine_.SendLine("setoption name Threads value " + std::to_string(threads));
    engine_.SendLine("position startpos moves e2e4");
    engine_.SendLine("go nodes " + std::to_string(limit));
    const Lines lines = ReadAnswer();
    const long long nodes = NodesOf(ClosingInfo(lines));
    EXPECT_GE(nodes, limit);
    // Helpers go on for as long as a master on a busy machine waits for a
    // processor before it sees the total: a thousand nodes more per helper,
    // and as many more as there are processes to each processor.
    const int share = (threads + processors - 1) / processors;
    EXPECT_LE(nodes, limit + 5000 + 1000 * (threads - 1) * share);
    ExpectNoSecondAnswer();
  }
}

// Once the shortest mate is proven an infinite search ends its iterations
// and the engine rests until stop.
TEST_F(Playing, ProvenMateEndsTheIterations) {
  EngineProcess::Options options;
  options.threads = 1;
  StartWith(options);
  for (const char* fen : {MateIn1, MateIn3}) {
    SCOPED_TRACE(fen);
    engine_.SendLine(std::string("position fen ") + fen);
    engine_.SendLine("go infinite");
    Lines lines = engine_.Sync();
#ifndef _WIN32
    // Resting: a blocking read of standard input, next to no processor time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long long before = ProcessorTicks(int(engine_.pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long long after = ProcessorTicks(int(engine_.pid));
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, 20) << "ticks in a second of rest";
#endif
    EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
    engine_.SendLine("stop");
    for (const std::string& line : ReadAnswer()) lines.push_back(line);
    EXPECT_EQ(ScoreOf(ClosingInfo(lines)), fen == MateIn1 ? "mate 1" : "mate 3");
    int deepest = 0;
    for (const std::string& line : lines)
      if (StartsWith(line, "info depth ")) deepest = std::max(deepest, std::stoi(line.substr(11)));
    EXPECT_LE(deepest, fen == MateIn1 ? 4 : 12);
  }
}

// A mate the PV hash holds from a deep search of the same position ends
// go mate at once and lets go infinite rest: no iteration starts deeper than
// the stored one (in a busier position such an iteration runs for minutes).
TEST_F(Playing, MateHeldInThePvHashNeedsNoDeeperIteration) {
  EngineProcess::Options options;
  options.threads = 1;
  StartWith(options);
  engine_.SendLine(std::string("position fen ") + MateIn1);
  engine_.SendLine("go depth 30");
  ReadAnswer();
  auto deepest = [](const Lines& lines) {
    int d = 0;
    for (const std::string& line : lines)
      if (StartsWith(line, "info depth ")) d = std::max(d, std::stoi(line.substr(11)));
    return d;
  };
  engine_.SendLine("go mate 1");
  Lines lines = ReadAnswer();
  EXPECT_EQ(ScoreOf(ClosingInfo(lines)), "mate 1");
  EXPECT_LE(deepest(lines), 30);
  engine_.SendLine("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  lines = engine_.Sync();
  EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
  engine_.SendLine("stop");
  for (const std::string& line : ReadAnswer()) lines.push_back(line);
  EXPECT_EQ(ScoreOf(ClosingInfo(lines)), "mate 1");
  EXPECT_LE(deepest(lines), 30);
}

// An answer given at once (a single reply, or the PV hash's stored result)
// shows the mate distance from the position searched, not from the one where
// the tables learnt it.  The end of a game as a GUI sent it, each go answered
// before the next position: the last two positions have one legal move each.
TEST_F(Playing, InstantAnswersShowTrueMateDistances) {
  EngineProcess::Options options;
  options.threads = 1;
  StartWith(options);
  const char* const game[][2] = {
      {"8/8/2k1p3/1pP1P1p1/p2n4/P1r3pp/8/R5K1 w - - 0 66", "go wtime 4559 btime 4866 winc 1000 binc 1000"},
      {"8/8/2k1p3/1pP1P1p1/p2n4/P5pp/2r5/3R2K1 w - - 2 67", "go wtime 4777 btime 5179 winc 1000 binc 1000"},
      {"8/8/2k1p3/1pP1P1p1/p2n4/P5pp/7r/3R3K w - - 4 68", "go wtime 4727 btime 6011 winc 1000 binc 1000"},
      {"8/8/2k1p3/1pP1P1p1/p7/P4npp/7r/3R2K1 w - - 6 69", "go wtime 5711 btime 6923 winc 1000 binc 1000"},
  };
  const char* const truth[] = {"mate -4", "mate -3", "mate -2", "mate -1"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(game[i][0]);
    engine_.SendLine(std::string("position fen ") + game[i][0]);
    engine_.SendLine(game[i][1]);
    const std::string score = ScoreOf(ClosingInfo(ReadAnswer()));
    // The first two are searched; a mate they show is the true one.
    if (i >= 2 || StartsWith(score, "mate")) {
      EXPECT_EQ(score, truth[i]);
    }
  }
  // The second position without increments: too little time to search again,
  // so the PV hash's result from the first search answers (its mate -4 is
  // mate -3 here).
  engine_.SendLine("ucinewgame");
  engine_.SendLine(std::string("position fen ") + game[0][0]);
  engine_.SendLine(game[0][1]);
  ReadAnswer();
  engine_.SendLine(std::string("position fen ") + game[1][0]);
  engine_.SendLine("go wtime 4777 btime 5179");
  EXPECT_EQ(ScoreOf(ClosingInfo(ReadAnswer())), "mate -3");
}

// The closing score of a multi-line search is the score of its first line.
TEST_F(Playing, MultiPVClosingScoreIsTheFirstLine) {
  StartWith({});
  engine_.SendLine("setoption name MultiPV value 3");
  engine_.SendLine("position startpos moves e2e4 e7e5");
  engine_.SendLine("go depth 4");
  const Lines lines = ReadAnswer();
  std::string first;
  int lineNumbers = 0;
  for (const std::string& line : lines) {
    if (StartsWith(line, "info multipv 1 ")) first = ScoreOf(line);
    if (StartsWith(line, "info multipv 3 ")) lineNumbers++;
  }
  EXPECT_GT(lineNumbers, 0);
  ASSERT_NE(first, "");
  EXPECT_EQ(ScoreOf(ClosingInfo(lines)), first);
  ExpectTimeWithNodes(lines);
  ExpectNoSecondAnswer();
  engine_.SendLine("setoption name MultiPV value 1");
}

// A setoption that restarts the engine during a search first answers the
// search with its best move so far; Hash is not looked at during a search.
TEST_F(Playing, RestartDuringASearchAnswersIt) {
  StartWith({});
  // From one process, whatever the machine's default, so that each Threads
  // value below differs from the current one and really restarts.
  engine_.SendLine("setoption name Threads value 1");
  engine_.Sync();
  const struct {
    const char* option;
    bool restarts;
  } cases[] = {
      {"setoption name Threads value 2", true},
      {"setoption name Threads value 1", true},
      {"setoption name Large memory pages value false", true},
      {"setoption name Large memory pages value true", true},
      {"setoption name Hash value 32", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    engine_.SendLine("position startpos");
    engine_.SendLine("go infinite");
    EXPECT_EQ(CountPrefix(engine_.Sync(), "bestmove"), 0);
    engine_.SendLine(c.option);
    if (!c.restarts) {
      EXPECT_EQ(CountPrefix(engine_.Sync(), "bestmove"), 0);
      engine_.SendLine("stop");
    }
    ExpectLegal(Start, ReadAnswer().back());
    ExpectNoSecondAnswer();
    // Still playing afterwards.
    engine_.SendLine("go depth 2");
    ExpectLegal(Start, ReadAnswer().back());
    ExpectNoSecondAnswer();
  }
}

// After the epd command the searches are answered again at once.
TEST_F(Playing, SearchesAreAnsweredAfterTheEpdCommand) {
  const std::string dir = MakeTestDirectory("vesk_playing_");
  ASSERT_NE(dir, "");
  const std::string file = dir + "/op.epd";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - bm e2a6;\n", f);
  fputs("r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 b - - 0 8\n", f);
  fclose(f);
  EngineProcess::Options options;
  options.directory = dir;
  StartWith(options);

  engine_.SendLine("epd 30");
  std::string line;
  Lines report;
  while (report.size() < 2 && engine_.ReadLine(line)) report.push_back(line);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_TRUE(StartsWith(report[0], "Position 1: ")) << report[0];
  EXPECT_TRUE(StartsWith(report[1], "Position 2: ")) << report[1];
  EXPECT_EQ(engine_.Ask("stop"), Lines{});
  engine_.SendLine("position startpos");
  engine_.SendLine("go depth 2");
  const Lines lines = ReadAnswer();
  ExpectLegal(Start, lines.back());
  EXPECT_GT(CountPrefix(lines, "info "), 0);
  ExpectNoSecondAnswer();

  engine_.SendLine("quit");
  EXPECT_TRUE(engine_.Wait());
  remove(file.c_str());
  RemoveTestDirectory(dir);
}

// Exact commands are recognised with trailing blanks, but not with other text.
TEST_F(Playing, ExactCommandsTolerateTrailingBlanks) {
  StartWith({});
  std::string line;
  for (const char* isready : {"isready ", "isready\t", "isready \t  "}) {
    engine_.SendLine(isready);
    ASSERT_TRUE(engine_.ReadLine(line));
    EXPECT_EQ(line, "readyok") << isready;
  }
  EXPECT_EQ(engine_.Ask("isready x"), Lines{});
  const Lines uci = engine_.Ask("uci \t");
  ASSERT_FALSE(uci.empty());
  EXPECT_EQ(uci.back(), "uciok");
  engine_.SendLine("position startpos");
  engine_.SendLine("go infinite");
  EXPECT_EQ(CountPrefix(engine_.Sync(), "bestmove"), 0);
  engine_.SendLine("stop ");
  ExpectLegal(Start, ReadAnswer().back());
  engine_.SendLine("quit\t");
  EXPECT_TRUE(engine_.Wait());
  EXPECT_TRUE(engine_.ExitedWith(0));
}

// vesk bench [depth]: the two closing lines, exit 0, nothing left behind, and
// the same node count on every run.
TEST_F(Playing, BenchCommandLine) {
  long long first = -1;
  for (int run = 0; run < 2; run++) {
    EngineProcess bench;
    EngineProcess::Options options;
    options.args = {"bench", "4"};
    ASSERT_TRUE(bench.Start(options));
    bench.CloseInput();
    Lines lines;
    std::string line;
    while (bench.ReadLine(line)) lines.push_back(line);
    ASSERT_TRUE(bench.Wait());
    EXPECT_TRUE(bench.ExitedWith(0));
    EXPECT_EQ(ObjectsOf(int(bench.pid)), Lines{});
    ASSERT_GE(lines.size(), 2u);
    long long nodes = -1, speed = -1;
    int used = 0;
    const std::string& a = lines[lines.size() - 2];
    const std::string& b = lines.back();
    EXPECT_EQ(sscanf(a.c_str(), "Nodes searched  : %lld%n", &nodes, &used), 1) << a;
    EXPECT_EQ(size_t(used), a.size()) << a;
    used = 0;
    EXPECT_EQ(sscanf(b.c_str(), "Nodes/second    : %lld%n", &speed, &used), 1) << b;
    EXPECT_EQ(size_t(used), b.size()) << b;
    EXPECT_GT(nodes, 0);
    EXPECT_GT(speed, 0);
    if (run == 0) first = nodes;
    EXPECT_EQ(nodes, first);
  }
}

}  // namespace
