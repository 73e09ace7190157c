// Windows backend of the platform layer: clock, named mappings and their
// re-creation, semaphores, child processes bound to their starter, and line
// input over a pipe.  Cases that need a process of their own run a helper
// test (WindowsHelper.DISABLED_*) in a second copy of this program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/engine.h"
#include "platform/platform.h"
#include "tests/platform_helpers.h"
#include "tests/engine_process_windows.h"

namespace {

// Runs WindowsHelper.DISABLED_<helper> in a new copy of this program, with
// the environment variable VESK_HELPER_MASTER set to our process id; returns
// its exit code (0 when its checks passed) and its output.
int RunHelper(const char* helper, std::string* output, HANDLE* process = nullptr) {
  SetEnvironmentVariableA("VESK_HELPER_MASTER", std::to_string(OwnProcessId()).c_str());
  const std::string line = WindowsCommandLine(
      OwnExecutablePath(), {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=WindowsHelper.DISABLED_") + helper});
  WindowsChild child;
  if (!StartWindowsChild(line, "", false, &child)) return -1;
  CloseHandle(child.toChild);
  if (process) {
    // The caller reads the output and ends the helper itself.
    *process = child.info.hProcess;
    output->clear();
    char c;
    DWORD n;
    // The line "child <pid>" (after what the test framework prints first).
    while (ReadFile(child.fromChild, &c, 1, &n, nullptr) && n == 1) {
      if (c != '\n') *output += c;
      else if (output->rfind("child ", 0) == 0) break;
      else output->clear();
    }
    CloseHandle(child.fromChild);
    return 0;
  }
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(child.fromChild, buf, sizeof buf, &n, nullptr) && n > 0) output->append(buf, n);
  CloseHandle(child.fromChild);
  WaitForSingleObject(child.info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.info.hProcess, &code);
  CloseHandle(child.info.hProcess);
  return int(code);
}

int HelperMaster() {
  const char* text = getenv("VESK_HELPER_MASTER");
  return text ? atoi(text) : 0;
}

}  // namespace

TEST(WindowsPlatform, TickAndProcessFacts) {
  const uint32_t t0 = TickCount();
  SleepMs(5);
  const uint32_t elapsed = TickCount() - t0;
  EXPECT_GE(elapsed, 4u);
  EXPECT_LT(elapsed, 1000u);
  EXPECT_GT(AvailableMemoryBytes(), uint64_t(16) << 20);
  const std::string path = OwnExecutablePath();
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), ".exe");
}

// An object is made again only once every handle to the old one is closed,
// and then starts zeroed; removing closes the name at once, and a view stays
// usable until unmapped.
TEST(WindowsPlatform, SharedMappingMadeAgainWhileAViewIsOpen) {
  const std::string name = Name("TEST", OwnProcessId(), "_map");
  const size_t size = 1 << 20;
  auto* a = static_cast<unsigned char*>(CreateSharedMapping(name.c_str(), size));
  ASSERT_NE(a, nullptr);
  a[12345] = 77;
  auto* b = static_cast<unsigned char*>(OpenSharedMapping(name.c_str(), size));
  ASSERT_NE(b, nullptr);
  UnmapSharedMapping(a, size);
  a = static_cast<unsigned char*>(CreateSharedMapping(name.c_str(), size));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[12345], 0);
  UnmapSharedMapping(b, size);
  RemoveSharedMapping(name.c_str());
  EXPECT_FALSE(Exists(name));
  a[1] = 1;
  UnmapSharedMapping(a, size);
  EXPECT_EQ(CreateSharedMapping("VESK_TEST\\x", 16), nullptr);
}

// The wait object seen by another process: a helper answers each release
// on one object with a release on another.
TEST(WindowsPlatform, SharedSemaphoreAcrossProcesses) {
  const int me = OwnProcessId();
  uint32_t words[2] = {};
  void* ping = SharedSemaphoreCreate(Name("OPTEX", me, "_0_0").c_str(), &words[0]);
  void* pong = SharedSemaphoreCreate(Name("OPTEX", me, "_0_1").c_str(), &words[1]);
  ASSERT_NE(ping, nullptr);
  ASSERT_NE(pong, nullptr);
  EXPECT_FALSE(SharedSemaphoreWaitFor(ping, 5));
  std::string line;
  HANDLE helper = nullptr;
  ASSERT_EQ(RunHelper("AnswersReleases", &line, &helper), 0);
  for (int i = 0; i < 100; i++) {
    SharedSemaphoreRelease(ping);
    ASSERT_TRUE(SharedSemaphoreWaitFor(pong, 10000)) << "round " << i;
  }
  EXPECT_EQ(WaitForSingleObject(helper, 10000), DWORD(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(helper, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(helper);
}

// A copy of this program that waits (a helper) as a child: started, alive,
// ended on request; a missing program is an error.
TEST(WindowsPlatform, ChildProcesses) {
  const char* const args[] = {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowsHelper.DISABLED_Waits",
                              nullptr};
  int error = -1;
  const int pid = StartChildProcess(OwnExecutablePath(), args, &error);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(error, 0);
  SleepMs(50);
  EXPECT_TRUE(ProcessAlive(pid));  // a child that found its master's tables waits
  EXPECT_FALSE(ChildProcessEnded(pid));
  TerminateChildProcess(pid);
  WaitChildProcess(pid);
  EXPECT_FALSE(ProcessAlive(pid));
  // One that ends by itself: the engine as a child of a master that is not there.
  const std::string dead = std::to_string(DeadPid());
  const char* const orphan[] = {"child", dead.c_str(), "1", nullptr};
  const int lost = StartChildProcess(VESK_BINARY, orphan, &error);
  ASSERT_GT(lost, 0);
  bool ended = false;
  for (int i = 0; i < 5000 && !ended; i++) {
    ended = ChildProcessEnded(lost);
    if (!ended) SleepMs(1);
  }
  EXPECT_TRUE(ended);

  EXPECT_EQ(StartChildProcess("Z:\\nonexistent\\vesk.exe", args, &error), 0);
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
}

// A child dies with the process that started it: the job ends it.
TEST(WindowsPlatform, ChildEndsWithItsStarter) {
  std::string pidLine;
  HANDLE helper = nullptr;
  ASSERT_EQ(RunHelper("StartsAChildAndWaits", &pidLine, &helper), 0);
  ASSERT_NE(helper, nullptr);
  const int grandchild = atoi(pidLine.c_str() + 6);
  ASSERT_GT(grandchild, 0) << pidLine;
  EXPECT_TRUE(ProcessAlive(grandchild));
  TerminateProcess(helper, 1);
  WaitForSingleObject(helper, INFINITE);
  CloseHandle(helper);
  for (int i = 0; i < 5000 && ProcessAlive(grandchild); i++) SleepMs(1);
  EXPECT_FALSE(ProcessAlive(grandchild));
}

TEST(WindowsPlatform, ReadInputLineAndInputWaiting) {
  std::string output;
  EXPECT_EQ(RunHelper("InputOverAPipe", &output), 0) << output;
}

// ---------------------------------------------------------------------------
// Helpers, run only by the tests above in a process of their own.

TEST(WindowsHelper, DISABLED_Waits) { Sleep(INFINITE); }

TEST(WindowsHelper, DISABLED_StartsAChildAndWaits) {
  const char* const args[] = {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowsHelper.DISABLED_Waits",
                              nullptr};
  const int pid = StartChildProcess(OwnExecutablePath(), args, nullptr);
  printf("child %d\n", pid);
  fflush(stdout);
  Sleep(INFINITE);
}

TEST(WindowsHelper, DISABLED_AnswersReleases) {
  const int master = HelperMaster();
  void* ping = SharedSemaphoreOpen(Name("OPTEX", master, "_0_0").c_str(), nullptr);
  void* pong = SharedSemaphoreOpen(Name("OPTEX", master, "_0_1").c_str(), nullptr);
  ASSERT_TRUE(ping && pong);
  printf("child %d\n", OwnProcessId());
  fflush(stdout);
  for (int i = 0; i < 100; i++) {
    ASSERT_TRUE(SharedSemaphoreWaitFor(ping, 10000)) << i;
    SharedSemaphoreRelease(pong);
  }
}

// Standard input replaced by a pipe: buffered lines count as waiting, a
// partial line does not, over-long lines are consumed whole, a last line
// without newline counts, end of input counts as waiting.
TEST(WindowsHelper, DISABLED_InputOverAPipe) {
  int fds[2];
  ASSERT_EQ(_pipe(fds, 65536, _O_BINARY), 0);
  ASSERT_EQ(_dup2(fds[0], 0), 0);
  _close(fds[0]);
  auto put = [&](const std::string& s) { ASSERT_EQ(_write(fds[1], s.data(), unsigned(s.size())), int(s.size())); };
  char buf[16];
  bool tooLong = true;
  EXPECT_FALSE(InputWaiting());
  put("one\ntwo\r\n");
  EXPECT_TRUE(InputWaiting());
  EXPECT_TRUE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_STREQ(buf, "one");
  EXPECT_FALSE(tooLong);
  EXPECT_TRUE(InputWaiting());  // "two" is in our buffer, the pipe is drained
  EXPECT_TRUE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_STREQ(buf, "two");
  EXPECT_FALSE(InputWaiting());
  put("partial");
  EXPECT_FALSE(InputWaiting());  // no whole line yet
  put(std::string(40, 'x') + "\n");
  EXPECT_TRUE(InputWaiting());
  EXPECT_TRUE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_TRUE(tooLong);
  EXPECT_STREQ(buf, "partialxxxxxxxx");
  put(std::string(15, 'y') + "\n" + "\n");
  EXPECT_TRUE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(strlen(buf), 15u);
  EXPECT_TRUE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_EQ(buf[0], 0);
  put("last");
  _close(fds[1]);
  EXPECT_TRUE(InputWaiting());
  EXPECT_TRUE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_STREQ(buf, "last");
  EXPECT_FALSE(ReadInputLine(buf, sizeof buf, &tooLong));
  EXPECT_TRUE(InputWaiting());
  EXPECT_FALSE(ReadInputLine(buf, sizeof buf, &tooLong));
}
