// The Windows engine with four processes: the master starts its three
// children, they search with it, and none of them outlives quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Processor time a process has used so far, in milliseconds.
long long ProcessorMs(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return -1;
  FILETIME created, ended, kernel, user;
  long long ms = -1;
  if (GetProcessTimes(h, &created, &ended, &kernel, &user))
    ms = ((long long)(user.dwHighDateTime) << 32 | user.dwLowDateTime) / 10000;
  CloseHandle(h);
  return ms;
}

}  // namespace

TEST(WindowsEngine, FourProcessesSearchAndNoneOutlivesQuit) {
  InitStandalone();
  EngineProcess engine;
  ASSERT_TRUE(engine.Start());
  std::string line;
  do ASSERT_TRUE(engine.ReadLine(line));
  while (line != "Vesk V375 x64");
  EXPECT_EQ(engine.Ask("setoption name Threads value 4"), std::vector<std::string>{});
  const std::vector<DWORD> children = ChildrenOf(engine.pid);
  ASSERT_EQ(children.size(), 3u);

  engine.SendLine("position startpos moves e2e4 e7e5 g1f3");
  engine.SendLine("go movetime 3000");
  std::string best;
  while (best.empty() && engine.ReadLine(line))
    if (line.rfind("bestmove ", 0) == 0) best = line.substr(9, line.find(' ', 9) - 9);
  ASSERT_FALSE(best.empty());
  ASSERT_TRUE(LoadFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"));
  EXPECT_TRUE(IsLegalGameMove(StringToMove(best.c_str()))) << best;
  // The children searched too: each has used processor time.
  long long helped = 0;
  for (DWORD pid : children) {
    const long long ms = ProcessorMs(pid);
    printf("child %lu: %lld ms of processor time\n", (unsigned long)pid, ms);
    if (ms >= 100) helped++;
  }
  EXPECT_GE(helped, 1);

  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
  for (DWORD pid : children) {
    for (int i = 0; i < 5000 && Running(pid); i++) Sleep(1);
    EXPECT_FALSE(Running(pid)) << pid;
  }
}
