// Split points in one process (with forked copies where two processes must
// meet): the candidate rules and priority of the helpers' choice, the owner's
// serving with take-over and cutoffs, the position snapshot, the lock between
// processes and past a dead holder, and the slot flags of a child.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/makemove.h"
#include "core/ordering.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "parallel/process.h"
#include "search/timeman.h"
#include "eval/evaluate.h"
#include "parallel/shared.h"
#include "parallel/split.h"
#include "search/hash.h"
#include "platform/platform.h"
#include "search/helping.h"
#include "search/history.h"
#include "search/node.h"
#include "tests/board_helpers.h"

namespace {

class SplitTest : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    EngineTest::SetUpTestSuite();
    ASSERT_TRUE(OpenSharedArea());
  }
  static void TearDownTestSuite() { CloseSharedArea(); }
  void SetUp() override {
    ProcessRole.ProcessCount = 2;
    StartPollSchedule(false);
    // An owner waiting for its helpers polls the input: none here.
    SavedHook = ExecuteWaitingCommands;
    ExecuteWaitingCommands = nullptr;
    for (int s = 0; s < 3; s++) {
      Slot(s).flags = 0;
      Slot(s).active = 0;
    }
    ClearHashTables();
  }
  void TearDown() override {
    ExecuteWaitingCommands = SavedHook;
    ProcessRole.ProcessCount = 1;
    ProcessRole.IsChild = false;
    ProcessRole.SlotIndex = 0;
    OwnSlot = &Slot(0);
  }

  void (*SavedHook)() = nullptr;

  // The position at ply 1 (split point 0 holds the driver's root).
  static void AtPlyOne(const char* fen) {
    LoadFen(fen);
    Evaluate();
    memcpy(static_cast<void*>(&StateStack[1]), &StateStack[0], sizeof(PlyState));
    Current = StateStack + 1;
  }

  // A split point holding these moves (searched at depth 2), opened for the
  // helpers of a master that searches.
  static void OpenForHelpers(SplitPoint& sp, std::span<const int> moves) {
    for (int m : moves) AppendSplitMove(sp, m, 2, 2, 0);
    OpenSplitPoint(sp);
    OptexUnlock(sp);
    Slot(0).active = 1;
    Slot(0).pid = getpid();
  }

  // The zero-window search of the node at ply one (white to move), beta that
  // margin above its static score (with failedLow, the table first holds an
  // upper bound just below beta): its value, and whether the node served its
  // split point, the one of ply one.
  struct SplitNodeSearch {
    int beta, value;
    bool split;
  };
  static SplitNodeSearch SearchSplitNode(int margin, int depth, bool failedLow = false) {
    const int beta = Current->score + margin;
    if (failedLow) HashStoreUpper(beta - 1, 1);
    const SplitPoint& sp = Slot(0).split_points[1];
    const u32 sequence = sp.sequence;
    const int value = ZeroWindowSearch<White>(beta, depth, 0);
    return {beta, value, sp.sequence != sequence};
  }
};

// Runs body in a forked copy; returns its exit code (or -1).
int InFork(const std::function<void()>& body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes this (forked) process into slot s as a child.
void BecomeChild(int s) {
  ProcessRole.IsChild = true;
  ProcessRole.SlotIndex = s;
  ProcessRole.OwnPid = u32(getpid());
  OwnSlot = &Slot(s);
  Slot(s).pid = getpid();
  for (SplitPoint& sp : Slot(0).split_points) sp.semaphores[s] = sp.semaphores[0];
}

TEST_F(SplitTest, CandidateIsTheFirstFreeEntryAfterTheCursorElseBeforeIt) {
  const struct {
    int count, cursor;
    unsigned taken;  // bit k: entry k taken
    int expected;
  } cases[] = {
      {3, 0, 0b001, 1},      // the owner searches the first
      {3, 0, 0b011, 2},      // the last may be taken too
      {2, 0, 0b011, -1},     // nothing free
      {5, 1, 0b0111, 3},
      {5, 1, 0b1011, 2},     // a free entry after the cursor
      {6, 3, 0b111010, 0},   // given back before the cursor
  };
  SplitPoint& sp = Slot(0).split_points[5];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count * 100 + c.cursor);
    sp.count = c.count;
    sp.cursor = c.cursor;
    for (int k = 0; k < c.count; k++) sp.entries[k].move_flags = (c.taken >> k) & 1 ? MoveTaken : 0;
    EXPECT_EQ(SplitCandidate(sp), c.expected);
  }
}

TEST(SplitPriority, PrefersDeepUnjoinedSingularSplitPointsWhoseOwnerIsFurther) {
  const struct {
    int depth, singular, joined, cursor, k, expected;
  } cases[] = {
      {12, 0, 0, 0, 1, 1024 * (12 + 128 + 1024) - 16384},
      {20, 1, 2, 3, 5, 1024 * (20 + 2 + 1024 + 256) - 6553},  // the division truncates toward zero
      {12, 2, 1, 9, 10, 1024 * (12 + 4 + 1024) - 1638},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitPriority(c.depth, c.singular, c.joined, c.cursor, c.k), c.expected) << c.depth;
  EXPECT_GT(SplitPriority(12, 0, 0, 0, 1), SplitPriority(12, 0, 1, 0, 1));
  EXPECT_GT(SplitPriority(14, 0, 1, 0, 1), SplitPriority(12, 0, 1, 0, 1));
  EXPECT_GT(SplitPriority(12, 0, 1, 8, 9), SplitPriority(12, 0, 1, 0, 1));
}

// The owner's serving of three moves of the start position: entries preset
// as taken (and maybe done) by the processes of slots 1 and 2, which are not
// there (their slots hold no process and open nothing below).
TEST_F(SplitTest, OwnerTakesOverAndCutoffsStopTheHelpers) {
  struct Preset {
    int takenBy;  // 0: free
    bool done;
    int result;
  };
  const struct {
    const char* name;
    int beta;
    Preset entries[3];
    SplitEnd end;
    int move;          // entry index of the cutoff move
    unsigned stopped;  // slots expected to get the stop flag
  } cases[] = {
      {"take-over", 30000, {{0, false, 0}, {1, false, 0}, {0, false, 0}}, SplitFailLow, -1, 0b010},
      {"cutoff", -30000, {{0, false, 0}, {1, false, 0}, {2, false, 0}}, SplitCutoff, 0, 0b110},
      {"reported cutoff", 100, {{1, true, 500}, {2, false, 0}, {0, false, 0}}, SplitCutoff, 0, 0b100},
      {"reported, below beta", 30000, {{1, true, 7}, {0, false, 0}, {0, false, 0}}, SplitFailLow, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AtPlyOne(StartFen);
    for (int s = 0; s < 3; s++) Slot(s).flags = 0;
    SplitPoint* sp = PrepareSplitPoint(false, c.beta - 1, c.beta, 12, 0);
    ASSERT_NE(sp, nullptr);
    const int moves[3] = {M("e2e4"), M("d2d4"), M("g1f3")};
    for (int k = 0; k < 3; k++) {
      AppendSplitMove(*sp, moves[k], 2, 2, 0);
      const Preset& p = c.entries[k];
      if (p.takenBy) {
        sp->entries[k].move_flags = MoveTaken | (p.done ? MoveDone : 0);
        sp->entries[k].taken_by = u8(p.takenBy);
        sp->entries[k].result = p.result;
      }
    }
    OpenSplitPoint(*sp);
    const SplitResult r = ServeSplitPoint<White>(*sp);
    EXPECT_EQ(r.end, c.end);
    if (c.move >= 0) {
      EXPECT_EQ(r.move, moves[c.move]);
    }
    unsigned stopped = 0;
    for (int s = 0; s < 3; s++)
      if (Slot(s).flags & SlotFlagStop) stopped |= 1u << s;
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(sp->active, 0);
    EXPECT_EQ(sp->stopped, 1);
    EXPECT_EQ(sp->lock_count, 0);
    EXPECT_EQ(Slot(0).open_mask[0], 0u);
    if (c.end == SplitFailLow) {
      for (int k = 0; k < 3; k++) EXPECT_TRUE(sp->entries[k].move_flags & MoveDone) << k;
    }
    EXPECT_EQ(Current, StateStack + 1);
  }
}

// Positions whose zero-window nodes reach their move loop a little below
// beta: a middlegame, a queen endgame and an opening.
const char* const SplitNodeFens[] = {
      "r5k1/1p2rpbp/p4qp1/2P5/1PBpb3/PQ5P/3B1PP1/4RRK1 w - - 6 24",
      "8/5k2/p4q2/3p1n2/6Q1/PP6/4R1K1/8 w - - 7 47",
      "r1bqk2r/pp2bppp/2npp3/1B1nP3/3P4/2N2N2/PP3PPP/R1BQ1RK1 w kq - 0 1",
};

// A zero-window split point holds only moves that the node's own loop
// searches: a late move whose child's static score leaves the futility
// bound below beta is ruled out before it could become an entry.  An entry's
// move number is at least its index + 2 (with a clear table the first move is
// searched before the split), and a larger number only lowers the bound.
TEST_F(SplitTest, AZeroWindowSplitPointHoldsNoMoveTheChildFutilityTestRulesOut) {
  int entries = 0;
  for (const char* fen : SplitNodeFens) {
    SCOPED_TRACE(fen);
    ClearHashTables();
    AtPlyOne(fen);
    // Above the static score, below its futility: the node searches its moves.
    const SplitNodeSearch r = SearchSplitNode(250, 12);
    const int beta = r.beta;
    if (!r.split) continue;  // the node ended before its move loop
    const SplitPoint& sp = Slot(0).split_points[1];
    for (int k = 0; k < sp.count; k++) {
      const SplitMove& e = sp.entries[k];
      const int move = e.move_code;
      if (!ChildFutilityApplies(GivesCheck<White>(move), k + 2, e.reduced_depth)) continue;
      entries++;
      MakeMove(move);
      Evaluate();
      const int bound = ChildFutilityBound(12, k + 2, Current->score);
      UnmakeMove(move);
      EXPECT_GE(bound, beta) << MoveText(move);
    }
    EXPECT_EQ(Current, StateStack + 1);
  }
  EXPECT_GT(entries, 0) << "no entry the test could rule out";
}

// A node that the table has seen fail low (an upper bound below beta, no
// move) hands its first move to its split point too; the same node without
// that entry searches its first move alone, so that move is none of its
// entries there.
TEST_F(SplitTest, ANodeThatTheTableSawFailLowSplitsItsFirstMoveToo) {
  int nodes = 0;
  for (const char* fen : SplitNodeFens) {
    SCOPED_TRACE(fen);
    std::vector<int> entries[2];
    for (int withBound = 0; withBound < 2; withBound++) {
      ClearHashTables();
      ClearMoveStatistics();
      AtPlyOne(fen);
      const SplitNodeSearch r = SearchSplitNode(250, MinSplitDepth, withBound);
      if (!r.split || r.value >= r.beta) break;  // no split point, or a cutoff
      const SplitPoint& sp = Slot(0).split_points[1];
      for (int k = 0; k < sp.count; k++) entries[withBound].push_back(sp.entries[k].move_code);
    }
    if (entries[1].empty()) continue;
    nodes++;
    const int first = entries[1][0];
    EXPECT_EQ(std::count(entries[0].begin(), entries[0].end(), first), 0) << MoveText(first);
  }
  EXPECT_GT(nodes, 0) << "no split node failed low";
}

// Below the depth from which a zero-window node fails hard, a node that fails
// low returns the best of all its results, those of its split point's entries
// too (its upper bound in the hash table is that value): a shallow node
// splits while a process looks for work, here with nobody to help.
TEST_F(SplitTest, AShallowSplitNodeThatFailsLowReturnsTheBestOfItsEntries) {
  static_assert(MinLookerSplitDepth < FailHardDepth);
  std::vector<const char*> fens(std::begin(SplitNodeFens), std::end(SplitNodeFens));
  fens.push_back(StartFen);
  SharedArea->looking_count = 1;
  int nodes = 0;
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    ClearHashTables();
    AtPlyOne(fen);
    // Above the static score, below its futility: the node searches its moves.
    const SplitNodeSearch r = SearchSplitNode(100, MinLookerSplitDepth);
    const int v = r.value;
    if (!r.split || v >= r.beta) continue;  // no split point, or a cutoff
    const SplitPoint& sp = Slot(0).split_points[1];
    nodes++;
    for (int k = 0; k < sp.count; k++) EXPECT_LE(sp.entries[k].result, v) << MoveText(sp.entries[k].move_code);
    HashEntry* h = HashProbe(Current->key);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->high, v);
  }
  SharedArea->looking_count = 0;
  EXPECT_GT(nodes, 0) << "no split node failed low";
}

// While a helper still searches, the owner first helps at the split point
// that its helper opened below (one ply deeper, already open when the owner
// starts serving), and only then takes the helper's move over unless the
// helper has reported it by then: entry 1 of the owner's split point belongs
// to a forked process in slot 1, which reports a cutoff once the owner has
// searched both moves of its split point.
TEST_F(SplitTest, OwnerHelpsBelowBeforeItTakesAMoveOver) {
  AtPlyOne(StartFen);
  Slot(0).active = 1;
  SplitPoint* sp = PrepareSplitPoint(false, 99, 100, 12, 0);
  ASSERT_NE(sp, nullptr);
  const int moves[3] = {M("e2e4"), M("d2d4"), M("g1f3")};
  for (int m : moves) AppendSplitMove(*sp, m, 2, 2, 0);
  sp->entries[1].move_flags = MoveTaken;
  sp->entries[1].taken_by = 1;
  OpenSplitPoint(*sp);
  OptexUnlock(*sp);
  SplitPoint& below = Slot(1).split_points[2];
  below.active = 0;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    BecomeChild(1);
    Slot(1).active = 1;
    HelpFrames[0] = HelpFrame{sp, 1, sp->sequence};
    HelpDepth = 1;
    EnterSplitNode(*sp);
    MakeMove(moves[1]);
    Evaluate();
    if (PrepareSplitPoint(false, -1, 0, 12, 0) != &below || below.parent != 1) _exit(5);
    AppendSplitMove(below, M("e7e5"), 2, 2, 0);
    AppendSplitMove(below, M("d7d5"), 2, 2, 0);
    OpenSplitPoint(below);
    OptexUnlock(below);
    auto doneByOwner = [&](int k) {
      return (__atomic_load_n(&below.entries[k].move_flags, __ATOMIC_ACQUIRE) & MoveDone) &&
             below.entries[k].taken_by == 0;
    };
    while (!doneByOwner(0) || !doneByOwner(1)) {
    }
    CloseSplitPoint(below, false);
    EndHelp(true, 777);
    _exit(0);
  }
  Slot(1).pid = pid;
  while (!__atomic_load_n(&below.active, __ATOMIC_ACQUIRE)) {
  }
  OptexLock(*sp);
  const SplitResult r = ServeSplitPoint<White>(*sp);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(below.joined_mask, 1);
  if (r.end == SplitCutoff) {
    // The helper's report came first.
    EXPECT_EQ(r.move, moves[1]);
    EXPECT_EQ(r.value, 777);
  } else {
    EXPECT_EQ(r.end, SplitFailLow);
    EXPECT_TRUE(sp->entries[1].move_flags & MoveTakenOver);
    EXPECT_EQ(sp->entries[1].result < 100, true);
  }
  EXPECT_EQ(HelpDepth, 0);
  EXPECT_EQ(Current, StateStack + 1);
  Slot(1).pid = 0;
}

// The root's split point is the master's split point 0: no other process
// makes one at its ply 0, a helper takes its moves and enters at the root
// itself (nothing one ply up), and the owner's hooks see each move it
// searches itself and each result that beats every one before it.
std::vector<std::pair<int, int>> OwnMoves, NewBests;
TEST_F(SplitTest, RootSplitPoint) {
  LoadFen(StartFen);
  Evaluate();
  Current = StateStack;
  ProcessRole.IsChild = true;
  EXPECT_EQ(PrepareSplitPoint(true, -100, 30000, 12, 0), nullptr);
  ProcessRole.IsChild = false;
  SplitPoint* sp = PrepareSplitPoint(true, -100, 30000, 12, 0);
  ASSERT_EQ(sp, &Slot(0).split_points[0]);
  const int moves[4] = {M("e2e4"), M("d2d4"), M("g1f3"), M("c2c4")};
  OpenForHelpers(*sp, moves);

  // A helper takes an entry, enters at the root position and gives the
  // entry back.
  EXPECT_EQ(InFork([&] {
              BecomeChild(1);
              memset(static_cast<void*>(StateStack), 0, sizeof(PlyState) * 2);
              if (TakeWork(nullptr) != sp) _exit(3);
              OptexUnlock(*sp);
              EnterSplitNode(*sp);
              if (Current != StateStack || Current->key != sp->snapshot.state.key) _exit(4);
              EndHelp(false, 0);
              _exit(0);
            }),
            0);
  Slot(0).pid = 0;
  Slot(1).pid = 0;

  // Reported (the results alone, as a helper leaves them): entry 0 beat the
  // window by far, entry 2 less; entries 1 and 3 are the owner's.
  const int results[4] = {400, 0, 150, 0};
  for (int k : {0, 2}) {
    sp->entries[k].move_flags = MoveTaken | MoveDone;
    sp->entries[k].taken_by = 1;
    sp->entries[k].result = results[k];
  }
  OwnMoves.clear();
  NewBests.clear();
  const ServeHooks hooks{[](int m, int k) { OwnMoves.push_back({m, k}); },
                         [](int m, int v) { NewBests.push_back({m, v}); }};
  OptexLock(*sp);
  const SplitResult r = ServeSplitPoint<White>(*sp, &hooks);
  EXPECT_EQ(r.end, SplitFailLow);
  EXPECT_EQ(OwnMoves, (std::vector<std::pair<int, int>>{{moves[1], 1}, {moves[3], 3}}));
  EXPECT_EQ(NewBests, (std::vector<std::pair<int, int>>{{moves[0], 400}}));
  EXPECT_EQ(Current, StateStack);
  EXPECT_EQ(Slot(0).open_mask[0], 0u);
}

TEST_F(SplitTest, AHelperTakesTheNextEntryOfItsSplitPointOnlyWhileItServesTheSameNode) {
  AtPlyOne(StartFen);
  SplitPoint* sp = PrepareSplitPoint(false, 0, 1, 12, 0);
  ASSERT_EQ(sp, &Slot(0).split_points[1]);
  const int moves[3] = {M("e2e4"), M("d2d4"), M("g1f3")};
  OpenForHelpers(*sp, moves);
  EXPECT_EQ(InFork([&] {
              BecomeChild(1);
              if (TakeWork(nullptr) != sp) _exit(3);
              OptexUnlock(*sp);
              const u32 sequence = HelpFrames[0].sequence;
              // Entries 1, 2 and then 0 (the owner's cursor is at 0), each
              // after the help before it has reported.
              for (int k : {1, 2, 0}) {
                if (HelpDepth != 1 || HelpFrames[0].k != k || sp->entries[k].taken_by != 1) _exit(10 + k);
                EndHelp(true, -5);
                if (!(sp->entries[k].move_flags & MoveDone)) _exit(20 + k);
                if (TakeAgain(*sp, sequence + 2)) _exit(30 + k);
                if (k != 0 && !TakeAgain(*sp, sequence)) _exit(40 + k);
                if (k != 0) OptexUnlock(*sp);
              }
              if (HelpDepth != 0 || TakeAgain(*sp, sequence)) _exit(5);
              _exit(0);
            }),
            0);
  Slot(0).pid = 0;
  Slot(1).pid = 0;
  CloseSplitPoint(*sp, false);
}

TEST_F(SplitTest, AbandoningClosesEverySplitPointInUseFromTheGivenPlyOn) {
  AtPlyOne(StartFen);
  SplitPoint* points[4];
  const int plies[4] = {1, 3, 64, 90};  // both words of the mask
  for (int i = 0; i < 4; i++) {
    Current = StateStack + plies[i];
    points[i] = PrepareSplitPoint(false, 0, 1, 12, 0);
    ASSERT_NE(points[i], nullptr);
  }
  OpenSplitPoint(*points[3]);
  OptexUnlock(*points[3]);
  AbandonSplitPoints(2);
  EXPECT_EQ(points[0]->stopped, 0);
  for (int i = 1; i < 4; i++) EXPECT_EQ(points[i]->stopped, 1) << plies[i];
  EXPECT_EQ(points[3]->active, 0);
  EXPECT_EQ(Slot(0).open_mask[1], 0u);
  AbandonSplitPoints(0);
  EXPECT_EQ(points[0]->stopped, 1);
  Current = StateStack + 1;
}

TEST_F(SplitTest, ClosingStopsOnlyHelpersOfAnOpenSplitPoint) {
  AtPlyOne(StartFen);
  SplitPoint* sp = PrepareSplitPoint(false, 0, 1, 12, 0);
  ASSERT_NE(sp, nullptr);
  for (int k = 0; k < 3; k++) AppendSplitMove(*sp, M("e2e4"), 2, 2, 0);
  sp->entries[1].move_flags = MoveTaken;
  sp->entries[1].taken_by = 1;
  sp->entries[2].move_flags = MoveTaken | MoveDone;
  sp->entries[2].taken_by = 2;
  CloseSplitPoint(*sp, false);  // never opened: nobody can be helping
  EXPECT_EQ(Slot(1).flags, 0);
  sp->stopped = 0;
  OpenSplitPoint(*sp);
  OptexUnlock(*sp);
  AbandonSplitPoints(1);
  EXPECT_EQ(Slot(1).flags, SlotFlagStop);  // still searching
  EXPECT_EQ(Slot(2).flags, 0);             // done already
  EXPECT_EQ(sp->stopped, 1);
  // A closed split point whose lock is held (by a helper that found it open
  // just before) is not waited for.
  OptexLock(*sp);
  EXPECT_EQ(InFork([] {
              alarm(10);  // a wait for the lock ends the copy
              AbandonSplitPoints(1);
            }),
            0);
  OptexUnlock(*sp);
  // A process with one process searches alone, and shallow nodes never split.
  ProcessRole.ProcessCount = 1;
  EXPECT_EQ(PrepareSplitPoint(false, 0, 1, 12, 0), nullptr);
  ProcessRole.ProcessCount = 2;
  EXPECT_EQ(PrepareSplitPoint(false, 0, 1, 11, 0), nullptr);
}

TEST_F(SplitTest, SnapshotRoundTrip) {
  LoadFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  Evaluate();
  for (const char* m : {"f1b5", "g8f6", "e1g1"}) {
    MakeMove(M(m));
    Evaluate();
  }
  for (int i = 1; i <= 5; i++) Current[i].killer[0] = u16(100 + i), Current[i].killer[1] = u16(200 + i);
  const BoardState board = Board;
  const PlyState state = *Current;
  const int count = HistoryCount;
  u64 keys[8];
  memcpy(keys, KeyHistory, sizeof keys);
  PositionSnapshot& snap = Slot(0).split_points[3].snapshot;
  CopyToSplitPoint(snap);

  LoadFen(StartFen);
  memset(static_cast<void*>(StateStack), 0, sizeof(PlyState) * 8);
  CopyFromSplitPoint(snap, 0);
  EXPECT_EQ(Current, StateStack);
  EXPECT_EQ(memcmp(&Board, &board, sizeof board), 0);
  EXPECT_EQ(memcmp(Current, &state, sizeof state), 0);
  EXPECT_EQ(HistoryCount, count);
  EXPECT_EQ(memcmp(KeyHistory, keys, sizeof(u64) * size_t(count + 1)), 0);
  for (int i = 1; i <= 5; i++) {
    EXPECT_EQ(StateStack[i].killer[0], 100 + i);
    EXPECT_EQ(StateStack[i].killer[1], 200 + i);
  }
  CopyFromSplitPoint(snap, 2);
  EXPECT_EQ(Current, StateStack + 2);
  // A helper enters at the split point's own ply, with the move and score
  // of the ply above it.
  SplitPoint& sp = Slot(0).split_points[3];
  sp.parent_move = 1234;
  sp.parent_score = -56;
  EnterSplitNode(sp);
  EXPECT_EQ(Current, StateStack + 3);
  EXPECT_EQ(memcmp(Current, &state, sizeof state), 0);
  EXPECT_EQ(StateStack[2].move, 1234);
  EXPECT_EQ(StateStack[2].score, -56);
}

// Two processes add under the lock; then a holder ends without unlocking and
// the next locker takes the lock over.
TEST_F(SplitTest, LockBetweenProcessesAndPastADeadHolder) {
  SplitPoint& sp = Slot(0).split_points[7];
  ASSERT_EQ(sp.lock_count, 0);
  sp.alpha = 0;
  constexpr int Rounds = 20000;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    BecomeChild(1);
    for (int i = 0; i < Rounds; i++) {
      OptexLock(sp);
      const int v = sp.alpha;
      sp.alpha = v + 1;
      OptexUnlock(sp);
    }
    _exit(0);
  }
  for (int i = 0; i < Rounds; i++) {
    OptexLock(sp);
    const int v = sp.alpha;
    sp.alpha = v + 1;
    OptexUnlock(sp);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(sp.alpha, 2 * Rounds);
  EXPECT_EQ(sp.lock_count, 0);

  // What a process killed at any instant leaves behind: a dead holder, a
  // waiter's count, a release nobody took.  The next locker gets the lock, and
  // a left-over release does not let it in while a live process holds it.
  struct Leftover {
    const char* what;
    bool deadHolder;
    int deadWaiters;
    int staleReleases;
  };
  const Leftover cases[] = {
      {"dead holder", true, 0, 0},
      {"dead holder and a dead waiter", true, 1, 1},
      {"dead waiter", false, 1, 0},
      {"releases nobody took", false, 0, 3},
  };
  void* const waitObject = reinterpret_cast<void*>(uintptr_t(sp.semaphores[0]));
  for (const Leftover& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.deadHolder) {
      EXPECT_EQ(InFork([&] {
                  BecomeChild(2);
                  OptexLock(sp);
                  _exit(0);  // ends holding the lock
                }),
                0);
    }
    sp.lock_count += c.deadWaiters;
    for (int i = 0; i < c.staleReleases; i++) SharedSemaphoreRelease(waitObject);
    OptexLock(sp);
    EXPECT_EQ(sp.lock_holder, getpid());
    OptexUnlock(sp);
    EXPECT_EQ(sp.lock_holder, 0);

    // A live holder keeps the lock for 50 ms; the parent's lock waits for it.
    sp.alpha = 0;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
      BecomeChild(1);
      OptexLock(sp);
      char b = 1;
      if (write(ready[1], &b, 1) != 1) _exit(1);
      SleepMs(50);
      sp.alpha = 1;
      OptexUnlock(sp);
      _exit(0);
    }
    char b;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    OptexLock(sp);
    EXPECT_EQ(sp.alpha, 1);
    OptexUnlock(sp);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    sp.lock_count = 0;
    SharedSemaphoreReset(waitObject);
  }
  Slot(1).pid = Slot(2).pid = 0;
}

// The quit flag ends a process at its next look; the stop flag abandons the
// outermost help that is no longer wanted, and nothing when all are.
// Nodes shallower than the split depth split only while some process looks
// for work; a process that ended while looking no longer counts once the
// master has noticed its end.
TEST_F(SplitTest, ShallowerNodesSplitOnlyWhileAProcessLooksForWork) {
  AtPlyOne(StartFen);
  const struct {
    int depth;
    bool splitsAlone, splitsForALooker;
  } cases[] = {
      {MinLookerSplitDepth - 1, false, false},
      {MinLookerSplitDepth, false, true},
      {MinSplitDepth - 1, false, true},
      {MinSplitDepth, true, true},
  };
  auto splits = [](int depth) { return PrepareSplitPoint(false, 0, 1, depth, 0) != nullptr; };
  ASSERT_EQ(SharedArea->looking_count, 0);
  for (const auto& c : cases) EXPECT_EQ(splits(c.depth), c.splitsAlone) << c.depth;

  // A child starts looking (counted once however often it says so) and ends.
  EXPECT_EQ(InFork([] {
              BecomeChild(1);
              SetLookingForWork(true);
              SetLookingForWork(true);
              _exit(0);
            }),
            0);
  EXPECT_EQ(SharedArea->looking_count, 1);
  for (const auto& c : cases) EXPECT_EQ(splits(c.depth), c.splitsForALooker) << c.depth;

  ProcessRole.ChildHandles[1] = Slot(1).pid;
  EXPECT_EQ(NoticeEndedChildren(), 1);
  EXPECT_EQ(SharedArea->looking_count, 0);
  EXPECT_EQ(Slot(1).looking, 0);
  for (const auto& c : cases) EXPECT_EQ(splits(c.depth), c.splitsAlone) << c.depth;
}

// A child keeps its gains and killers through the searches of a game and
// starts each new game of the master from clear ones, as the master does.
// The history, which it shares with the master, is the master's to clear:
// the master may be searching with it already.
TEST_F(SplitTest, AChildClearsItsMoveStatisticsAtEachNewGameOfTheMaster) {
  NewGame(false);
  Slot(0).active = 1;  // the master searches; nothing is open to help with
  EXPECT_EQ(InFork([] {
              BecomeChild(1);
              auto learn = [] {
                Gain[WhiteKnight][100] = 7;
                History[WhiteKnight][10] = 0x505;
                StateStack[3].killer[0] = 100;
              };
              auto cleared = [] { return Gain[WhiteKnight][100] == 0 && StateStack[3].killer[0] == 0; };
              // Learnt before the game it joins.
              learn();
              HelperIdleLoop();
              if (!cleared()) _exit(1);
              if (History[WhiteKnight][10] != 0x505) _exit(3);
              // Learnt in this game.
              learn();
              HelperIdleLoop();
              if (cleared()) _exit(2);
              SetLookingForWork(false);
              _exit(0);
            }),
            0);
  NewGame(false);  // the child wrote to the shared history
}

// From 8 processes on the last child searches the master's published root on
// its own until the master's search ends; at a root the draw rules end it
// looks for work instead.
TEST_F(SplitTest, TheRootSearcherSearchesTheMastersRootUnlessTheRulesEndIt) {
  ProcessRole.ProcessCount = 8;
  Slot(7).flags = 0;
  for (const bool drawn : {false, true}) {
    SCOPED_TRACE(drawn);
    LoadFen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    if (drawn) Current->reversible = 101;
    PublishRoot(HashDate);
    PublishRootDepth(2);
    Slot(0).active = 1;
    // The master's search ends a moment later.
    std::thread master([] {
      SleepMs(100);
      __atomic_store_n(&Slot(0).active, 0, __ATOMIC_RELEASE);
    });
    EXPECT_EQ(InFork([drawn] {
                BecomeChild(7);
                const i64 before = i64(Nodes);
                HelperIdleLoop();
                const bool searched = i64(Nodes) > before, looked = Slot(7).looking != 0;
                SetLookingForWork(false);
                _exit(searched == !drawn && looked == drawn ? 0 : 1);
              }),
              0);
    master.join();
  }
  PublishRootDepth(0);
  Slot(7).pid = 0;
}

// The processes order their quiet moves by one history table: a cutoff in a
// child counts in the master's table, and the master's new game clears it.
TEST_F(SplitTest, TheProcessesShareOneHistoryThatTheMastersNewGameClears) {
  NewGame(false);
  const int m = M("g1f3");
  EXPECT_EQ(InFork([m] {
              BecomeChild(1);
              UpdateQuietCutoff(m, 0, true, true);
              _exit(0);
            }),
            0);
  EXPECT_EQ(History[WhiteKnight][To(m)], 0x102);  // one try more, one cutoff
  NewGame(false);
  EXPECT_EQ(History[WhiteKnight][To(m)], 1);
}

TEST_F(SplitTest, SlotFlags) {
  EXPECT_EQ(InFork([&] {
              BecomeChild(1);
              Slot(1).flags |= SlotFlagQuit;
              PollSlotFlags();
              _exit(3);
            }),
            0);
  Slot(1).flags = 0;
  AtPlyOne(StartFen);
  SplitPoint* outer = PrepareSplitPoint(false, 0, 1, 12, 0);
  ASSERT_NE(outer, nullptr);
  for (int k = 0; k < 2; k++) AppendSplitMove(*outer, M("e2e4"), 2, 2, 0);
  Current = StateStack + 2;
  SplitPoint* inner = PrepareSplitPoint(false, 0, 1, 12, 0);
  ASSERT_NE(inner, nullptr);
  for (int k = 0; k < 2; k++) AppendSplitMove(*inner, M("e7e5"), 2, 2, 0);
  const struct {
    const char* name;
    bool outerClosed, innerDone;
    int expected;  // level thrown, -1 for none
  } cases[] = {
      {"both wanted", false, false, -1},
      {"inner done by its owner", false, true, 1},
      {"outer closed", true, false, 0},
      {"both", true, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InFork([&] {
                BecomeChild(1);
                for (SplitPoint* sp : {outer, inner}) {
                  sp->entries[1].move_flags = MoveTaken;
                  sp->entries[1].taken_by = 1;
                  sp->stopped = 0;
                  HelpFrames[HelpDepth++] = HelpFrame{sp, 1, sp->sequence};
                }
                if (c.outerClosed) outer->stopped = 1;
                if (c.innerDone) inner->entries[1].move_flags |= MoveDone;
                Slot(1).flags |= SlotFlagStop;
                int level = -1;
                try {
                  PollSlotFlags();
                } catch (const HelpAbort& abort) {
                  level = abort.level;
                }
                _exit(level == c.expected && Slot(1).flags == 0 ? 0 : 10 + level);
              }),
              0)
        << c.name;
  Current = StateStack + 1;
  Slot(1).pid = 0;
}

}  // namespace
