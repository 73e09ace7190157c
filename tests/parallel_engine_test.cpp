// The engine with several processes, driven through pipes: many short
// searches with 2, 4 and 8 processes, a helper killed in the middle of a
// search, the root searcher of 8 processes, Threads changed during a search,
// and the children ending with the master however it ends, leaving nothing
// behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "parallel/shared.h"
#include "platform/platform.h"
#include "tests/board_helpers.h"
#include "tests/engine_process.h"

namespace {

using Lines = std::vector<std::string>;

// Living processes whose parent is pid.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> found;
  DIR* d = opendir("/proc");
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    const int p = atoi(e->d_name);
    if (p <= 0) continue;
    char path[64], text[512] = {};
    snprintf(path, sizeof path, "/proc/%d/stat", p);
    FILE* f = fopen(path, "r");
    if (!f) continue;
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char* close = strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (close && sscanf(close + 1, " %c %d", &state, &parent) == 2 && parent == pid && state != 'Z')
      found.push_back(p);
  }
  closedir(d);
  return found;
}

// The nice value of a process (field 19 of its stat line), or -100.
int NiceOf(int pid) {
  char path[64], text[512] = {};
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -100;
  const size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  const char* at = strrchr(text, ')');
  for (int field = 2; at && field < 19; field++) at = strchr(at + 1, ' ');
  return at ? atoi(at + 1) : -100;
}

// Shared objects whose names carry pid.
int ObjectCount(int pid) {
  int count = 0;
  char field[24];
  snprintf(field, sizeof field, "_%d", pid);
  if (DIR* d = opendir("/dev/shm")) {
    while (dirent* e = readdir(d)) {
      const char* at = strstr(e->d_name, field);
      if (strstr(e->d_name, "VESK_") && at && (at[strlen(field)] == 0 || at[strlen(field)] == '_')) count++;
    }
    closedir(d);
  }
  return count;
}

bool AllEnded(const std::vector<int>& pids) {
  for (int i = 0; i < 5000; i++) {
    bool any = false;
    for (int p : pids) any = any || ProcessAlive(p);
    if (!any) return true;
    SleepMs(1);
  }
  return false;
}

void StartWithProcesses(EngineProcess& engine, int processes) {
  ASSERT_TRUE(engine.Start());
  std::string line;
  ASSERT_TRUE(engine.ReadLine(line));
  ASSERT_EQ(line, EngineBanner);
  engine.SendLine("setoption name Threads value " + std::to_string(processes));
  EXPECT_EQ(engine.Sync(), Lines{});
}

// The move of a bestmove line is legal in fen.
void ExpectLegal(const std::string& answer, const char* fen) {
  ASSERT_EQ(answer.rfind("bestmove ", 0), 0u) << "no answer";
  ASSERT_TRUE(LoadFen(fen));
  const std::string move = answer.substr(9, answer.find(' ', 9) - 9);
  EXPECT_TRUE(IsLegalGameMove(StringToMove(move.c_str()))) << answer << " in " << fen;
}

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

// The shared area of the engine whose master is pid (unmapped by the caller).
SharedAreaRecord* MapSharedArea(int pid) {
  const std::string name = "VESK_SHARED_" + std::to_string(pid);
  return static_cast<SharedAreaRecord*>(OpenSharedMapping(name.c_str(), sizeof(SharedAreaRecord)));
}

class ParallelEngine : public EngineTest {};

TEST_F(ParallelEngine, ManyShortSearchesAnswerLegalMoves) {
  for (const int processes : {2, 4, 8}) {
    SCOPED_TRACE(processes);
    EngineProcess engine;
    StartWithProcesses(engine, processes);
    const int pid = int(engine.pid);
    EXPECT_EQ(int(ChildrenOf(pid).size()), processes - 1);
    for (int i = 0; i < 12; i++) {
      const char* fen = Positions[i % 5];
      engine.SendLine(std::string("position fen ") + fen);
      switch (i % 3) {
        case 0: engine.SendLine("go depth 10"); break;
        case 1: engine.SendLine("go movetime 40"); break;
        default:
          engine.SendLine("go infinite");
          SleepMs(10 + 7 * i);
          engine.SendLine("stop");
      }
      ExpectLegal(engine.ReadBestMove(), fen);
    }
    const std::vector<int> children = ChildrenOf(pid);
    engine.SendLine("quit");
    ASSERT_TRUE(engine.Wait());
    EXPECT_TRUE(engine.ExitedWith(0));
    EXPECT_TRUE(AllEnded(children));
    EXPECT_EQ(ObjectCount(pid), 0);
  }
}

// A helper killed during a search costs that search nothing but speed, and
// the next search has all its processes again.
TEST_F(ParallelEngine, KilledHelperIsReplaced) {
  EngineProcess engine;
  StartWithProcesses(engine, 3);
  const int pid = int(engine.pid);
  std::vector<int> children = ChildrenOf(pid);
  ASSERT_EQ(children.size(), 2u);
  // Helpers run at the master's priority, as the master at its starter's.
  for (int p : children) EXPECT_EQ(NiceOf(p), NiceOf(getpid()));
  EXPECT_EQ(NiceOf(pid), NiceOf(getpid()));
  engine.SendLine(std::string("position fen ") + Positions[2]);
  engine.SendLine("go infinite");
  SleepMs(300);
  kill(children[0], SIGKILL);
  SleepMs(300);
  engine.SendLine("stop");
  ExpectLegal(engine.ReadBestMove(), Positions[2]);
  // The next go replaces the helper once it has ended (a large process may
  // take a while to go).
  ASSERT_TRUE(AllEnded({children[0]}));
  engine.SendLine("go depth 12");
  ExpectLegal(engine.ReadBestMove(), Positions[2]);
  const std::vector<int> now = ChildrenOf(pid);
  EXPECT_EQ(now.size(), 2u);
  for (int p : now) {
    EXPECT_NE(p, children[0]);
    EXPECT_EQ(NiceOf(p), NiceOf(getpid()));
  }
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
}

// A helper killed while it owns an open split point where other processes
// help: its split points are closed, its moves taken over, nobody waits for a
// lock it held, and the search goes on to its answer.
TEST_F(ParallelEngine, KilledHelperOwningASplitPointWithHelpers) {
  EngineProcess engine;
  StartWithProcesses(engine, 4);
  const int pid = int(engine.pid);
  SharedAreaRecord* area = MapSharedArea(pid);
  ASSERT_NE(area, nullptr);
  engine.SendLine(std::string("position fen ") + Positions[4]);
  engine.SendLine("go infinite");
  // A child's open split point that another process has joined.
  auto load = [](const auto& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); };
  int victim = 0;
  for (int tries = 0; tries < 200000 && !victim; tries++) {
    for (int s = 1; s < 4 && !victim; s++) {
      const ProcessSlot& slot = area->slots[s];
      for (int j = 1; j < SplitPointsPerSlot && !victim; j++) {
        const SplitPoint& sp = slot.split_points[j];
        if (load(sp.active) == 1 && load(sp.stopped) == 0 && (load(sp.joined_mask) & ~(1 << s)))
          victim = load(slot.pid);
      }
    }
    if (!victim) usleep(50);
  }
  ASSERT_NE(victim, 0) << "no child owned a joined split point";
  kill(victim, SIGKILL);
  SleepMs(500);
  engine.SendLine("stop");
  ExpectLegal(engine.ReadBestMove(), Positions[4]);
  UnmapSharedMapping(area, sizeof(SharedAreaRecord));
  ASSERT_TRUE(AllEnded({victim}));
  // The next searches have all their processes again.
  for (const char* go : {"go depth 12", "go movetime 300"}) {
    engine.SendLine(go);
    ExpectLegal(engine.ReadBestMove(), Positions[4]);
  }
  EXPECT_EQ(ChildrenOf(pid).size(), 3u);
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
  EXPECT_EQ(ObjectCount(pid), 0);
}

// With 8 processes the last child searches the master's root on its own: it
// searches in each of the master's searches and rests with the others once
// the search has ended.
TEST_F(ParallelEngine, TheRootSearcherSearchesOnlyWhileTheMasterDoes) {
  EngineProcess engine;
  StartWithProcesses(engine, 8);
  const int pid = int(engine.pid);
  SharedAreaRecord* area = MapSharedArea(pid);
  ASSERT_NE(area, nullptr);
  auto nodes = [&](int s) { return __atomic_load_n(&area->slots[s].nodes, __ATOMIC_RELAXED); };
  // Grows within seconds (a child's count is its total since it started).
  auto grows = [&](int s) {
    const i64 before = nodes(s);
    for (int i = 0; i < 5000 && nodes(s) == before; i++) SleepMs(1);
    return nodes(s) != before;
  };
  const std::vector<int> children = ChildrenOf(pid);
  ASSERT_EQ(children.size(), 7u);
  for (int round = 0; round < 2; round++) {
    const char* fen = Positions[2 + 2 * round];
    engine.SendLine(std::string("position fen ") + fen);
    engine.SendLine("go infinite");
    EXPECT_TRUE(grows(7)) << "round " << round;
    engine.SendLine("stop");
    ExpectLegal(engine.ReadBestMove(), fen);
    // Within a moment every count holds still, and the children use next to
    // no processor time.
    i64 total = -1;
    for (int i = 0; i < 300; i++) {
      i64 sum = 0;
      for (int s = 0; s < 8; s++) sum += nodes(s);
      if (sum == total) break;
      total = sum;
      SleepMs(10);
    }
    long long before = 0, after = 0;
    for (int p : children) before += ProcessorTicks(p);
    SleepMs(1000);
    for (int p : children) after += ProcessorTicks(p);
    EXPECT_LE(after - before, 10) << "ticks of the children in a second after the search";
    i64 sum = 0;
    for (int s = 0; s < 8; s++) sum += nodes(s);
    EXPECT_EQ(sum, total);
  }
  UnmapSharedMapping(area, sizeof(SharedAreaRecord));
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
  EXPECT_TRUE(AllEnded(children));
  EXPECT_EQ(ObjectCount(pid), 0);
}

// setoption Threads in the middle of a search restarts with the new number
// of children; the engine then searches as before.
TEST_F(ParallelEngine, ThreadsChangedDuringASearch) {
  EngineProcess engine;
  StartWithProcesses(engine, 2);
  const int pid = int(engine.pid);
  const std::vector<int> first = ChildrenOf(pid);
  ASSERT_EQ(first.size(), 1u);
  const struct {
    int processes;
    const char* go;
  } steps[] = {{4, "go infinite"}, {1, "go movetime 2000"}, {3, "go depth 30"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.processes);
    engine.SendLine(std::string("position fen ") + Positions[1]);
    engine.SendLine(s.go);
    SleepMs(200);
    engine.SendLine("setoption name Threads value " + std::to_string(s.processes));
    // The interrupted search is answered once; the restart puts the start position back.
    int answers = 0;
    for (const std::string& line : engine.Sync())
      if (line.rfind("bestmove ", 0) == 0) {
        answers++;
        ExpectLegal(line, Positions[1]);
      }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(int(ChildrenOf(pid).size()), s.processes - 1);
    engine.SendLine("go depth 10");
    ExpectLegal(engine.ReadBestMove(), StartFen);
  }
  EXPECT_TRUE(AllEnded(first));
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
}

// Without the shared area (files are limited below its size) the engine says
// so after its banner and searches alone, whatever Threads asks for.
TEST_F(ParallelEngine, WithoutTheSharedAreaOneProcessSearches) {
  if (system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
  EngineProcess engine;
  EngineProcess::Options options;
  options.args = {"-c", std::string("trap '' XFSZ; exec prlimit --fsize=41943040 ") + VESK_BINARY};
  ASSERT_TRUE(engine.Start(options, "/bin/sh"));
  std::string line;
  ASSERT_TRUE(engine.ReadLine(line));
  EXPECT_EQ(line, EngineBanner);
  ASSERT_TRUE(engine.ReadLine(line));
  EXPECT_EQ(line.rfind("info string ", 0), 0u) << line;
  engine.SendLine("setoption name Threads value 4");
  EXPECT_EQ(engine.Sync(), Lines{});
  EXPECT_TRUE(ChildrenOf(int(engine.pid)).empty());
  engine.SendLine(std::string("position fen ") + Positions[1]);
  engine.SendLine("go depth 8");
  ExpectLegal(engine.ReadBestMove(), Positions[1]);
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
}

// However the master ends, its children end too, and nothing of it is left
// once the next engine has started.
TEST_F(ParallelEngine, ChildrenEndWithTheMaster) {
  enum Way { Quit, EndOfInput, Terminate, Kill };
  for (const Way way : {Quit, EndOfInput, Terminate, Kill}) {
    SCOPED_TRACE(int(way));
    int pid = 0;
    std::vector<int> children;
    {
      EngineProcess engine;
      StartWithProcesses(engine, 3);
      pid = int(engine.pid);
      children = ChildrenOf(pid);
      ASSERT_EQ(children.size(), 2u);
      engine.SendLine("go infinite");
      SleepMs(50);
      switch (way) {
        case Quit: engine.SendLine("quit"); break;
        case EndOfInput: engine.CloseInput(); break;
        case Terminate: kill(pid_t(pid), SIGTERM); break;
        case Kill: kill(pid_t(pid), SIGKILL); break;
      }
      ASSERT_TRUE(engine.Wait());
    }
    EXPECT_TRUE(AllEnded(children));
    if (way == Kill) {
      EngineProcess next;  // sweeps the objects of masters that have died
      ASSERT_TRUE(next.Start());
      std::string line;
      ASSERT_TRUE(next.ReadLine(line));
      next.SendLine("quit");
      ASSERT_TRUE(next.Wait());
    }
    EXPECT_EQ(ObjectCount(pid), 0);
  }
}

}  // namespace
