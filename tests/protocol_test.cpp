// The UCI command loop: option parsing and the game reset in-process, and the
// protocol of the real executable driven through pipes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "core/text.h"
#include "driver/engine.h"
#include "driver/uci.h"
#include "eval/evaluate.h"
#include "parallel/process.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/output.h"
#include "search/root.h"
#include "search/timeman.h"
#include "tests/board_helpers.h"
#include "tests/engine_process.h"

using Lines = std::vector<std::string>;

namespace {

// ---------------------------------------------------------------------------
// In-process: setoption and NewGame on the search and hash records.

class DriverStateTest : public EngineTest {
 protected:
  void SetUp() override {
    StartCount = 1;
    HashEntries = 1048576;
    HashMask = 1048572;
    ProcessRole.ProcessCount = 1;
    ProcessRole.RequestedProcessCount = 0;
    SearchOptions.MultiPV = 1;
    SearchLimits.Stop = false;
    SearchLimits.Searching = false;
    SearchOptions.PonderOption = false;
    SearchOptions.PVHashOption = true;
    LargePages = true;
    SearchOptions.AspirationOption = true;
    SearchOptions.CPUTimeOption = false;
    SearchOptions.MoveOverhead = DefaultMoveOverhead;
    NewGamePending = false;
  }
  void TearDown() override { SearchLimits.Searching = false; }
};

struct OptionFields {
  i64 hashEntries = 1048576;
  bool reallocate = false;
  i32 requested = 0;
  i32 multiPV = 1;
  bool stop = false;
  bool ponder = false;
  bool pvHash = true;
  bool largePages = true;
  bool aspiration = true;
  bool cpuTime = false;
  i32 moveOverhead = DefaultMoveOverhead;
};

struct OptionCase {
  const char* line;
  bool searching;
  bool restart;
  OptionFields expect;
};

constexpr i64 MB = 65536;  // entries per megabyte

const OptionCase OptionCases[] = {
    {"setoption name Hash value 100", false, true, {.hashEntries = 64 * MB, .reallocate = true}},
    {"setoption name Hash value 0", false, true, {.hashEntries = 1 * MB, .reallocate = true}},
    {"setoption name Hash value -7", false, true, {.hashEntries = 1 * MB, .reallocate = true}},
    {"setoption name Hash value 70000", false, true, {.hashEntries = 65536 * MB, .reallocate = true}},
    {"setoption name Hash value 99999999999999", false, true, {.hashEntries = 65536 * MB, .reallocate = true}},
    {"setoption name Hash value 1023", false, true, {.hashEntries = 512 * MB, .reallocate = true}},
    {"setoption name Hash value 16", false, false, {}},
    // A word that starts with an option's first word names it.
    {"setoption name Hashtable value 32", false, true, {.hashEntries = 32 * MB, .reallocate = true}},
    {"setoption name Hash value ", false, true, {.hashEntries = 1 * MB, .reallocate = true}},
    {"setoption name Hash", false, true, {.hashEntries = 1 * MB, .reallocate = true}},
    {"setoption name Hash value 100", true, false, {}},  // Hash matches nothing while searching
    {"setoption name Threads value 40", false, true, {.reallocate = false, .requested = 16}},
    {"setoption name Threads value 0", false, true, {.reallocate = false, .requested = 1}},
    {"setoption name Threads value 1", false, false, {}},  // equals ProcessCount
    {"setoption name Threads value 4", true, true, {.reallocate = false, .requested = 4}},
    {"setoption name MultiPV value 3", false, false, {.multiPV = 3, .stop = true}},
    {"setoption name MultiPV value 1000", false, false, {.multiPV = 1000, .stop = true}},
    {"setoption name Ponder value true", false, false, {.ponder = true}},
    {"setoption name Ponder value t", false, false, {.ponder = true}},
    {"setoption name Ponder value", false, false, {}},
    {"setoption   name  Ponder value true", false, false, {.ponder = true}},
    // The value is the text after the word "value", however many spaces
    // stand between the words, and that word may be in any case.
    {"setoption name Ponder  value true", false, false, {.ponder = true}},
    {"setoption name Ponder value  true", false, false, {.ponder = true}},
    {"setoption name Large  memory pages value true", false, false, {}},
    {"setoption name Move  Overhead  value 30", false, false, {.moveOverhead = 30}},
    {"setoption name MultiPV   value 3", false, false, {.multiPV = 3, .stop = true}},
    {"setoption name Threads Value 4", false, true, {.reallocate = false, .requested = 4}},
    {"setoption name Threads VALUE 4", false, true, {.reallocate = false, .requested = 4}},
    // Without the word "value" there is no value: a number alone is not one.
    {"setoption name Hash 32", false, true, {.hashEntries = 1 * MB, .reallocate = true}},
    {"setoption name Move Overhead valued 30", false, false, {.moveOverhead = 0}},
    {"setoption name MultiPV", false, false, {.multiPV = 0, .stop = true}},
    // Names are matched as they are written.
    {"setoption name hash value 32", false, false, {}},
    {"setoption name ponder value true", false, false, {}},
    {"setoption name PV Hash value false", false, false, {.pvHash = false}},
    {"setoption name Large memory pages value true", false, false, {}},
    {"setoption name Large memory pages value false", false, true, {.reallocate = true, .largePages = false}},
    {"setoption name Large memory pages", false, true, {.reallocate = true, .largePages = false}},
    {"setoption name Aspiration window value false", false, false, {.aspiration = false}},
    {"setoption name CPUTime value true", false, false, {.cpuTime = true}},
    {"setoption name Move Overhead value 30", false, false, {.moveOverhead = 30}},
    {"setoption name Move Overhead value 0", true, false, {.moveOverhead = 0}},  // also while searching
    {"setoption name Move Overhead value 99999", false, false, {.moveOverhead = 5000}},
    {"setoption name Move Overhead value -5", false, false, {.moveOverhead = 0}},
    {"setoption name Move Overhead", false, false, {.moveOverhead = 0}},
    {"setoption name Foo value 3", false, false, {}},
    {"setoption", false, false, {}},
    {"setoption name", false, false, {}},
};

}  // namespace

TEST_F(DriverStateTest, SetOptionTable) {
  for (const OptionCase& c : OptionCases) {
    SetUp();
    // Start from the opposite of the expected flag so a restart shows that it set it.
    ReallocateHash = c.restart ? !c.expect.reallocate : c.expect.reallocate;
    SearchLimits.Searching = c.searching;
    bool restarted = false;
    try {
      SetOptionCommand(c.line);
    } catch (const RestartRequest&) {
      restarted = true;
    }
    SCOPED_TRACE(c.line);
    EXPECT_EQ(restarted, c.restart);
    EXPECT_EQ(HashEntries, c.expect.hashEntries);
    EXPECT_EQ(ReallocateHash, c.expect.reallocate);
    EXPECT_EQ(ProcessRole.RequestedProcessCount, c.expect.requested);
    EXPECT_EQ(ProcessRole.ProcessCount, 1);
    EXPECT_EQ(SearchOptions.MultiPV, c.expect.multiPV);
    EXPECT_EQ(SearchLimits.Stop, c.expect.stop);
    EXPECT_EQ(SearchOptions.PonderOption, c.expect.ponder);
    EXPECT_EQ(SearchOptions.PVHashOption, c.expect.pvHash);
    EXPECT_EQ(LargePages, c.expect.largePages);
    EXPECT_EQ(SearchOptions.AspirationOption, c.expect.aspiration);
    EXPECT_EQ(SearchOptions.CPUTimeOption, c.expect.cpuTime);
    EXPECT_EQ(SearchOptions.MoveOverhead, c.expect.moveOverhead);
  }
}

TEST(Text, ParseDecimal) {
  const std::pair<const char*, i32> cases[] = {
      {"42", 42},   {"  -17x", -17}, {"+8", 8},   {"abc", 0},
      {"", 0},      {"-", 0},        {"99999999999999999999", INT32_MAX},
      {"-99999999999999999999", INT32_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

TEST_F(DriverStateTest, NewGameResetsSearchStateAndKeepsOptions) {
  Gain[3][100] = 7;
  History[5][9] = 300;
  StateStack[1].key = 1;
  StateStack[127].score = 5;
  HashDate = 99;
  Nodes = 12345;
  SearchLimits.Stop = true;
  SearchLimits.Searching = true;
  SearchLimits.Infinite = false;
  SearchLimits.SearchMovesGiven = SearchLimits.MoveTimeGiven = true;
  SearchLimits.HardLimit = SearchLimits.SoftLimit = 10;
  SearchLimits.DepthLimit = 3;
  ClockBanks.ClockBank = ClockBanks.IncrementBank = 4;
  SearchOutput.Verbose = false;
  RootStats.BestMove = 77;
  RootStats.BestScore = 12;
  RootStats.PrevScore = -5;
  RootStats.LastDepth = 20;
  RootStats.LastIterationTime = 300;
  RootStats.ScoreDropped = RootStats.FirstMoveFailedLow = RootStats.BestMoveChanged = RootStats.BestMoveStable = true;
  RootStats.SingularLevel = 2;
  SearchOptions.MultiPV = 4;
  StartCount = 1;
  NewGamePending = true;

  NewGame(true);
  EXPECT_EQ(Gain[3][100], 0);
  EXPECT_EQ(History[5][9], 1);
  EXPECT_EQ(History[0][0], 1);
  EXPECT_EQ(StateStack[1].key, 0u);
  EXPECT_EQ(StateStack[127].score, 0);
  EXPECT_EQ(HashDate, 2);  // 1, then the set-up of the start position advances it
  EXPECT_EQ(Nodes, 0u);
  EXPECT_FALSE(SearchLimits.Stop);
  EXPECT_FALSE(SearchLimits.Searching);
  EXPECT_TRUE(SearchLimits.Infinite);
  EXPECT_FALSE(SearchLimits.SearchMovesGiven);
  EXPECT_FALSE(SearchLimits.MoveTimeGiven);
  EXPECT_EQ(SearchLimits.HardLimit, 0);
  EXPECT_EQ(SearchLimits.SoftLimit, 0);
  EXPECT_EQ(SearchLimits.DepthLimit, 128);
  EXPECT_EQ(ClockBanks.ClockBank, BankUnset);
  EXPECT_EQ(ClockBanks.IncrementBank, BankUnset);
  EXPECT_TRUE(SearchOutput.Verbose);
  EXPECT_EQ(RootStats.BestMove, 0);
  EXPECT_EQ(RootStats.BestScore, 0);
  EXPECT_EQ(RootStats.PrevScore, -5);  // kept
  EXPECT_EQ(RootStats.LastDepth, 128);
  EXPECT_EQ(RootStats.LastIterationTime, 0);
  EXPECT_FALSE(RootStats.ScoreDropped || RootStats.FirstMoveFailedLow || RootStats.BestMoveChanged || RootStats.BestMoveStable);
  EXPECT_EQ(RootStats.SingularLevel, 0);
  EXPECT_EQ(SearchOptions.MultiPV, 4);  // the option survives later games
  EXPECT_FALSE(NewGamePending);

  HashDate = 99;
  NewGame(false);
  EXPECT_EQ(HashDate, 100);  // no clearing asked for: only the set-up advances it
  StartCount = 0;
  NewGame(true);
  EXPECT_EQ(SearchOptions.MultiPV, 1);  // first game of the process
}

// ucinewgame and Clear Hash never reset underneath a running search.
TEST_F(DriverStateTest, NewGameDuringSearchWaitsForTheSearch) {
  for (const char* line : {"ucinewgame", "setoption name Clear Hash"}) {
    SetUp();
    RootStats.BestScore = 33;
    HashDate = 50;
    SearchLimits.Searching = true;
    ExecuteCommand(line);
    EXPECT_EQ(RootStats.BestScore, 33) << line;
    EXPECT_EQ(HashDate, 50) << line;
    EXPECT_TRUE(NewGamePending) << line;
    EXPECT_EQ(SearchLimits.Stop, strcmp(line, "ucinewgame") == 0) << line;

    SearchLimits.Searching = false;
    SearchLimits.Stop = true;
    ExecuteCommand(line);
    EXPECT_EQ(RootStats.BestScore, 0) << line;
    EXPECT_EQ(HashDate, 2) << line;
    EXPECT_FALSE(NewGamePending) << line;
    EXPECT_FALSE(SearchLimits.Stop) << line;
  }
}

TEST(Startup, DefaultProcessCount) {
  struct Case {
    int processors;
    bool hyperThreaded;
    int expected;
  };
  const Case cases[] = {{1, false, 1}, {1, true, 1},   {2, true, 1},    {4, true, 2},
                        {4, false, 4}, {24, false, 16}, {24, true, 12}, {64, true, 16}};
  for (const Case& c : cases)
    EXPECT_EQ(DefaultProcessCount(c.processors, c.hyperThreaded), c.expected)
        << c.processors << (c.hyperThreaded ? " hyper-threaded" : "");
}

// ---------------------------------------------------------------------------
// The real executable through pipes.

namespace {

// "info nodes <n> time <ms> score cp <score>", the first result line of a search.
bool IsResultLine(const std::string& line) {
  long long nodes;
  unsigned ms;
  int score, used = 0;
  return sscanf(line.c_str(), "info nodes %lld time %u score cp %d%n", &nodes, &ms, &score, &used) == 3 &&
         size_t(used) == line.size();
}

Lines UciBlock(int maxProcesses, int defaultProcesses) {
  char threads[128];
  snprintf(threads, sizeof threads, "option name Threads type spin min 1 max %d default %d",
           maxProcesses, defaultProcesses);
  return {"id name Vesk V375 x64",
          "id author Marvoleth",
          "option name Hash type spin min 1 max 65536 default 16",
          "option name Ponder type check default false",
          "option name MultiPV type spin min 1 max 64 default 1",
          "option name Clear Hash type button",
          threads,
          "option name PV Hash type check default true",
          "option name Aspiration window type check default true",
          "option name Large memory pages type check default true",
          "option name Move Overhead type spin min 0 max 5000 default 10",
          "uciok"};
}

// Starts the engine and reads its banner.
void StartEngine(EngineProcess& engine, const EngineProcess::Options& options = {}) {
  ASSERT_TRUE(engine.Start(options));
  std::string line;
  ASSERT_TRUE(engine.ReadLine(line));
  ASSERT_EQ(line, EngineBanner);
}

// An empty folder as the working directory (no op.epd there).
struct EmptyDirectory {
  std::string path;
  EmptyDirectory() {
    path = MakeTestDirectory("vesk_protocol_");
    if (path.empty()) path = "/nonexistent";
  }
  ~EmptyDirectory() { RemoveTestDirectory(path); }
};

#ifdef _WIN32
// The engine's named objects that exist (the system keeps one while a handle
// to it is open, and closes every handle of an ended process).
Lines ObjectsOf(int pid) {
  Lines found;
  for (const char* kind : {"MAGIC", "MATERIAL", "HASH", "PV_HASH", "SHARED"}) {
    const std::string name = "VESK_" + std::string(kind) + "_" + std::to_string(pid);
    if (HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str())) {
      CloseHandle(h);
      found.push_back(name);
    }
  }
  const std::string optex = "VESK_OPTEX_" + std::to_string(pid) + "_0_0";
  if (HANDLE h = OpenSemaphoreA(SYNCHRONIZE, FALSE, optex.c_str())) {
    CloseHandle(h);
    found.push_back(optex);
  }
  return found;
}
#else
// Shared-memory objects whose names carry pid as a field.
Lines ObjectsOf(int pid) {
  Lines found;
  char text[24];
  snprintf(text, sizeof text, "_%d", pid);
  const std::string field = text;
  if (DIR* d = opendir("/dev/shm")) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.find("VESK_") == std::string::npos) continue;
      size_t at = name.find(field);
      while (at != std::string::npos) {
        size_t end = at + field.size();
        if (end == name.size() || name[end] == '_') {
          found.push_back(name);
          break;
        }
        at = name.find(field, at + 1);
      }
    }
    closedir(d);
  }
  return found;
}

#endif

int ExpectedDefaultProcesses(int processors) {
  return DefaultProcessCount(processors, CpuHasHyperThreadingBit() && MachineIsHyperThreaded());
}

}  // namespace

TEST(Protocol, UciBlockIsExact) {
  EngineProcess engine;
  EngineProcess::Options options;
  options.threads = 0;  // the machine's default
  StartEngine(engine, options);
  const int processors = LogicalProcessorCount();
  EXPECT_EQ(engine.Ask("uci"),
            UciBlock(processors < 16 ? processors : 16, ExpectedDefaultProcesses(processors)));
  EXPECT_EQ(engine.Sync(), Lines{});
}

TEST(Protocol, ThreadsLineFollowsTheAllowedProcessors) {
  EngineProcess engine;
  EngineProcess::Options options;
  options.oneProcessor = true;
  options.threads = 0;
  StartEngine(engine, options);
  EXPECT_EQ(engine.Ask("uci"), UciBlock(1, 1));
}

// Exact commands must be the whole line; prefix commands only begin it.
TEST(Protocol, ExactAndPrefixCommands) {
  EngineProcess engine;
  EngineProcess::Options options;
  EmptyDirectory dir;
  options.directory = dir.path;
  StartEngine(engine, options);
  // (stop and ponderhit with no go waiting for its answer print nothing.)
  const char* const silent[] = {"uci x", "Uci",          "isready x",   "stop", "stopx", "quitx",
                                "ponderhit", "ucinewgame x", " go depth 1", "g",    "ep",    "hello"};
  for (const char* line : silent) EXPECT_EQ(engine.Ask(line), Lines{}) << line;

  EXPECT_EQ(engine.Ask("epd 3"), Lines{"File not found"});
  EXPECT_EQ(engine.Ask("epdxyz"), Lines{"File not found"});
  EXPECT_EQ(engine.Ask("epd"), Lines{"File not found"});

  // Any line beginning with go is a go command; it ends with the result line.
  for (const char* line : {"goxyz depth 1", "go depth 1"}) {
    engine.SendLine(line);
    std::string reply;
    bool answered = false;
    while (!answered && engine.ReadLine(reply)) answered = IsResultLine(reply);
    EXPECT_TRUE(answered) << line;
    for (const std::string& rest : engine.Sync())
      EXPECT_EQ(rest.rfind("bestmove", 0), 0u) << rest;
  }
  engine.SendLine("quit");
  EXPECT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
}

// A one-ply search answers with a legal move of the position (checked
// in-process against the position) after its node line.
TEST(Protocol, GoAnswersWithALegalMove) {
  InitStandalone();
  EngineProcess engine;
  StartEngine(engine);
  const struct {
    const char* position;  // the command's text after "position "
    const char* fen;       // the same position, for the in-process check
  } cases[] = {
      {"startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    engine.SendLine(std::string("position ") + c.position);
    // The search reads its input itself: wait for its last line.
    engine.SendLine("go depth 1");
    Lines reply;
    std::string line;
    while (engine.ReadLine(line)) {
      reply.push_back(line);
      if (line.rfind("bestmove ", 0) == 0) break;
    }
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[reply.size() - 2].rfind("info nodes ", 0), 0u) << reply[reply.size() - 2];
    const std::string& last = reply.back();
    ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << last;
    ASSERT_TRUE(LoadFen(c.fen));
    EXPECT_TRUE(IsLegalGameMove(StringToMove(last.c_str() + 9))) << last;
  }
}

// Empty lines, over-long lines and binary bytes are ignored; an over-long line
// is dropped whole, never split into two commands.
TEST(Protocol, GarbageLinesAreIgnored) {
  EngineProcess engine;
  EngineProcess::Options options;
  EmptyDirectory dir;
  options.directory = dir.path;
  StartEngine(engine, options);
  const std::string limit(65535, ' ');
  engine.Send("\n");
  engine.Send("\r\n");
  engine.Send(std::string(200000, 'a') + "\n");
  engine.Send(std::string("\x00\x01\xff\xfe binary \x7f\x80", 14) + "\n");
  engine.Send(std::string("is\x00ready", 8) + "\n");
  engine.Send(std::string(65535, 'x') + "epd 3\n");  // the tail must not become a command
  engine.Send(("epd 3" + limit).substr(0, 65536) + "\n");  // one character too long
  EXPECT_EQ(engine.Sync(), Lines{});
  // The longest line that fits is still a command.
  EXPECT_EQ(engine.Ask(("epd 3" + limit).substr(0, 65535)), Lines{"File not found"});
  // A carriage return before the newline belongs to the line end.
  engine.Send("isready\r\n");
  std::string line;
  ASSERT_TRUE(engine.ReadLine(line));
  EXPECT_EQ(line, "readyok");
}

// A restart (new hash size, page kind or process count) keeps the engine
// answering, does not print the banner again and puts the new count in effect.
TEST(Protocol, RestartKeepsAnswering) {
  EngineProcess engine;
  EngineProcess::Options options;
  options.threads = 0;  // restarts from the machine's default
  StartEngine(engine, options);
  const int processors = LogicalProcessorCount();
  const int maxProcesses = processors < 16 ? processors : 16;
  EXPECT_EQ(engine.Ask("setoption name Hash value 32"), Lines{});
  EXPECT_EQ(engine.Ask("setoption name Large memory pages value false"), Lines{});
  EXPECT_EQ(engine.Ask("setoption name Threads value 2"), Lines{});
  EXPECT_EQ(engine.Ask("uci"), UciBlock(maxProcesses, 2));
  EXPECT_EQ(engine.Ask("setoption name Threads value 1"), Lines{});
  EXPECT_EQ(engine.Ask("uci"), UciBlock(maxProcesses, 1));
  engine.CloseInput();
  EXPECT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
  EXPECT_EQ(engine.received, "");  // nothing after the last answer, no second banner
}

// quit, end of input (also after a last line without newline) and SIGTERM end
// the engine, and none of its shared-memory objects is left behind.
TEST(Protocol, EndingLeavesNoSharedObjects) {
  enum Ending { Quit, EndOfInput, LastLineWithoutNewline, Terminate };
  for (Ending ending : {Quit, EndOfInput, LastLineWithoutNewline, Terminate}) {
    SCOPED_TRACE(ending);
    EngineProcess engine;
    StartEngine(engine);
    EXPECT_EQ(engine.Sync(), Lines{});
    const int pid = int(engine.pid);
    const Lines objects = ObjectsOf(pid);
    for (const char* kind : {"MAGIC", "MATERIAL", "PV_HASH"}) {  // the main table may be on hugetlbfs
      const std::string name = "VESK_" + std::string(kind) + "_" + std::to_string(pid);
      EXPECT_NE(std::find(objects.begin(), objects.end(), name), objects.end()) << name;
    }
    switch (ending) {
      case Quit:
        engine.SendLine("quit");
        break;
      case EndOfInput:
        engine.CloseInput();
        break;
      case LastLineWithoutNewline: {
        engine.Send("isready");
        engine.CloseInput();
        std::string line;
        ASSERT_TRUE(engine.ReadLine(line));
        EXPECT_EQ(line, "readyok");
        break;
      }
      case Terminate:
        engine.Terminate();
        break;
    }
    ASSERT_TRUE(engine.Wait());
    if (ending == Terminate)
      EXPECT_TRUE(engine.Terminated());
    else
      EXPECT_TRUE(engine.ExitedWith(0));
    EXPECT_EQ(ObjectsOf(pid), Lines{});
  }
}

// "child" in the first argument makes a child; one that names no usable
// master or slot is refused.
TEST(Protocol, ChildRoleFromCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"child"}, {"childish", "0", "1"}, {"child", "1", "16"},
        {"child", "1", "0"}}) {
    EngineProcess engine;
    EngineProcess::Options options;
    options.args = args;
    ASSERT_TRUE(engine.Start(options));
    engine.CloseInput();
    ASSERT_TRUE(engine.Wait());
    EXPECT_TRUE(engine.ExitedWith(1)) << args[0];
    std::string line;
    EXPECT_FALSE(engine.ReadLine(line)) << line;  // no banner: not a master
  }
  EngineProcess master;
  EngineProcess::Options options;
  options.args = {"chil", "1", "1"};
  StartEngine(master, options);
  master.SendLine("quit");
  EXPECT_TRUE(master.Wait());
}
