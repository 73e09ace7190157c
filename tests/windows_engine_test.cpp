// The Windows engine with four processes: the master starts its three
// children, they help in its search (seen in the shared area, where a
// process's slot is active while it searches), and none of them outlives quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parallel/shared.h"
#include "platform/platform.h"
#include "tests/board_helpers.h"
#include "tests/engine_process.h"  // windows.h, before tlhelp32.h

#include <tlhelp32.h>

namespace {

// Processes whose parent is pid.
std::vector<DWORD> ChildrenOf(int pid) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (bool more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ParentProcessID == DWORD(pid)) found.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

bool Running(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

}  // namespace

TEST(WindowsEngine, FourProcessesSearchAndNoneOutlivesQuit) {
  InitStandalone();
  EngineProcess engine;
  ASSERT_TRUE(engine.Start());
  std::string line;
  ASSERT_TRUE(engine.ReadThroughBanner());
  EXPECT_EQ(engine.Ask("setoption name Threads value 4"), std::vector<std::string>{});
  const std::vector<DWORD> children = ChildrenOf(engine.pid);
  ASSERT_EQ(children.size(), 3u);

  const std::string area = "VESK_SHARED_" + std::to_string(engine.pid);
  auto* shared = static_cast<SharedAreaRecord*>(OpenSharedMapping(area.c_str(), sizeof(SharedAreaRecord)));
  ASSERT_NE(shared, nullptr);
  engine.SendLine("position startpos moves e2e4 e7e5 g1f3");
  engine.SendLine("go movetime 3000");
  // Until the answer: how often each child's slot was seen active.
  int seen[4] = {};
  std::string best;
  const DWORD start = GetTickCount();
  while (best.empty() && GetTickCount() - start < 60000) {
    for (int s = 1; s < 4; s++) seen[s] += __atomic_load_n(&shared->slots[s].active, __ATOMIC_RELAXED) != 0;
    DWORD avail = 0;
    if (!PeekNamedPipe(engine.fromEngine, nullptr, 0, nullptr, &avail, nullptr)) break;
    if (avail == 0 && engine.received.find('\n') == std::string::npos) {
      Sleep(1);
      continue;
    }
    if (!engine.ReadLine(line)) break;
    if (line.rfind("bestmove ", 0) == 0) best = line.substr(9, line.find(' ', 9) - 9);
  }
  UnmapSharedMapping(shared, sizeof(SharedAreaRecord));
  ASSERT_FALSE(best.empty());
  ASSERT_TRUE(LoadFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"));
  EXPECT_TRUE(IsLegalGameMove(StringToMove(best.c_str()))) << best;
  printf("child slots seen searching: %d, %d, %d times\n", seen[1], seen[2], seen[3]);
  for (int s = 1; s < 4; s++) EXPECT_GT(seen[s], 0) << "slot " << s;

  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
  for (DWORD pid : children) {
    for (int i = 0; i < 5000 && Running(pid); i++) Sleep(1);
    EXPECT_FALSE(Running(pid)) << pid;
  }
}

// A master ended from outside takes its children with it (they are in its
// kill-on-close job).
TEST(WindowsEngine, ChildrenEndWhenTheMasterIsKilled) {
  EngineProcess engine;
  ASSERT_TRUE(engine.Start());
  ASSERT_TRUE(engine.ReadThroughBanner());
  EXPECT_EQ(engine.Ask("setoption name Threads value 3"), std::vector<std::string>{});
  const std::vector<DWORD> children = ChildrenOf(engine.pid);
  ASSERT_EQ(children.size(), 2u);
  engine.Terminate();
  ASSERT_TRUE(engine.Wait());
  for (DWORD pid : children) {
    for (int i = 0; i < 5000 && Running(pid); i++) Sleep(1);
    EXPECT_FALSE(Running(pid)) << pid;
  }
}
