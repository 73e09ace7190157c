// Platform layer: clock, shared mappings and their clean-up, the stale-object
// sweep and line input.  Cases that end a process or replace standard input
// run in a forked child (tests may use POSIX directly).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "tests/platform_helpers.h"

namespace {

// Runs body in a forked child; returns the raw wait status.
int InChild(const std::function<void()>& body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(Platform, TickDifferenceSurvivesWrap) {
  uint32_t before = 0xfffffff0u, after = 0x00000010u;
  EXPECT_EQ(uint32_t(after - before), 0x20u);
  uint32_t t0 = TickCount();
  SleepMs(5);
  uint32_t elapsed = TickCount() - t0;
  EXPECT_GE(elapsed, 4u);
  EXPECT_LT(elapsed, 0x80000000u);
}

// Made again after its removal, an object starts zeroed.
TEST(Platform, SharedMappingMadeAgainIsZeroed) {
  const std::string name = Name("TEST", OwnProcessId(), "_map");
  const size_t size = 1 << 20;
  auto* a = static_cast<unsigned char*>(CreateSharedMapping(name.c_str(), size));
  ASSERT_NE(a, nullptr);
  a[12345] = 77;
  UnmapSharedMapping(a, size);
  RemoveSharedMapping(name.c_str());
  a = static_cast<unsigned char*>(CreateSharedMapping(name.c_str(), size));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[12345], 0);
  UnmapSharedMapping(a, size);
  RemoveSharedMapping(name.c_str());
  EXPECT_EQ(CreateSharedMapping("VESK_TEST/../x", 16), nullptr);
}

// Every way a process can end removes the names it created.
TEST(Platform, CreatedNamesRemovedWhenProcessEnds) {
  struct Case {
    const char* what;
    int signal;  // 0: exit()
  };
  const Case cases[] = {{"exit", 0},          {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},
                        {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT}, {"SIGSEGV", SIGSEGV},
                        {"SIGABRT", SIGABRT}, {"SIGBUS", SIGBUS},   {"SIGPIPE", SIGPIPE}};
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int status = InChild([&] {
      close(fds[0]);
      int pid = OwnProcessId();
      bool ok = CreateSharedMapping(Name("TEST", pid, "_a").c_str(), 4096) &&
                CreateSharedMapping(Name("HASH", pid).c_str(), 8192);
      if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(3);
      close(fds[1]);
      if (!ok) _exit(2);
      if (c.signal) raise(c.signal);
      exit(0);
    });
    close(fds[1]);
    int child = 0;
    ASSERT_EQ(read(fds[0], &child, sizeof child), ssize_t(sizeof child)) << c.what;
    close(fds[0]);
    if (c.signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    } else if (c.signal == SIGTERM || c.signal == SIGINT || c.signal == SIGHUP) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
    } else {
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.what;
    }
    EXPECT_FALSE(Exists(Name("TEST", child, "_a"))) << c.what;
    EXPECT_FALSE(Exists(Name("HASH", child))) << c.what;
  }
}

// A signal that arrives while a mapping is being created (committing a large
// one takes long) leaves nothing behind either: the child creates and removes
// a 64 MB mapping over and over until the signal lands, at a different moment
// in each case.
TEST(Platform, SignalDuringCreationLeavesNothing) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGINT, SIGHUP};
  const size_t size = size_t(64) << 20;
  int delayMs = 1;
  for (int sig : signals) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string name = Name("TEST", OwnProcessId(), "_signal");
      InstallExitCleanup();
      if (write(fds[1], "x", 1) != 1) _exit(3);
      for (;;) {
        void* p = CreateSharedMapping(name.c_str(), size);
        if (!p) _exit(2);
        UnmapSharedMapping(p, size);
        RemoveSharedMapping(name.c_str());
      }
    }
    close(fds[1]);
    char ready;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    SleepMs(delayMs);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
    EXPECT_FALSE(Exists(Name("TEST", pid, "_signal"))) << strsignal(sig) << " after " << delayMs << " ms";
    delayMs = delayMs * 2 + 1;
  }
}

TEST(Platform, AvailableMemoryIsKnown) {
  const uint64_t bytes = AvailableMemoryBytes();
  EXPECT_GT(bytes, uint64_t(0));
  EXPECT_LT(bytes, uint64_t(1) << 50);
}

// A forked copy that exits must not remove what its parent created.
TEST(Platform, ForkedCopyLeavesParentNames) {
  const std::string name = Name("TEST", OwnProcessId(), "_parent");
  void* a = CreateSharedMapping(name.c_str(), 4096);
  ASSERT_NE(a, nullptr);
  int status = InChild([] { exit(0); });
  EXPECT_TRUE(WIFEXITED(status));
  status = InChild([] {
    CreateSharedMapping(Name("TEST", OwnProcessId(), "_child").c_str(), 4096);
    exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(Exists(name));
  UnmapSharedMapping(a, 4096);
  RemoveSharedMapping(name.c_str());
}

TEST(Platform, SweepRemovesObjectsOfDeadOwnersOnly) {
  const int dead = DeadPid(), own = OwnProcessId();
  const std::string stale[] = {Name("TEST", dead), Name("PV_HASH", dead),
                               Name("OPTEX", dead, "_3_7")};
  const std::string kept[] = {Name("TEST", own, "_kept"), Name("TEST", 1, "_init_alive"),
                              "VESK_TEST_nopid"};
  for (const std::string& n : stale) ASSERT_NE(CreateSharedMapping(n.c_str(), 64), nullptr);
  for (const std::string& n : kept) ASSERT_NE(CreateSharedMapping(n.c_str(), 64), nullptr);
  SweepStaleSharedObjects();
  for (const std::string& n : stale) EXPECT_FALSE(Exists(n)) << n;
  for (const std::string& n : kept) EXPECT_TRUE(Exists(n)) << n;
  for (const std::string& n : kept) RemoveSharedMapping(n.c_str());
}

// Line input over a pipe on standard input: buffered lines count as waiting,
// over-long lines are consumed whole, a last line without newline counts.
TEST(Platform, ReadInputLineAndInputWaiting) {
  int status = InChild([] {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) _exit(90);
    close(fds[0]);
    int check = 0;
    auto expect = [&check](bool ok) {
      check++;
      if (!ok) _exit(check);
    };
    auto put = [&](const std::string& s) {
      if (write(fds[1], s.data(), s.size()) != ssize_t(s.size())) _exit(91);
    };
    char buf[16];
    bool tooLong = true;
    expect(!InputWaiting());  // 1: nothing written yet
    put("one\ntwo\r\n");
    expect(InputWaiting());  // 2
    expect(ReadInputLine(buf, sizeof buf, &tooLong) && !strcmp(buf, "one") && !tooLong);  // 3
    // "two" is already in our buffer although the pipe is drained.
    expect(InputWaiting());                                                             // 4
    expect(ReadInputLine(buf, sizeof buf, &tooLong) && !strcmp(buf, "two") && !tooLong);  // 5
    expect(!InputWaiting());                                                            // 6
    put("partial");
    put(std::string(40, 'x') + "\n");
    expect(ReadInputLine(buf, sizeof buf, &tooLong) && tooLong);  // 7: consumed whole
    expect(!strncmp(buf, "partialxxxxxxxx", 15) && strlen(buf) == 15);  // 8
    put(std::string(15, 'y') + "\n" + "\n");
    expect(ReadInputLine(buf, sizeof buf, &tooLong) && !tooLong && strlen(buf) == 15);  // 9
    expect(ReadInputLine(buf, sizeof buf, &tooLong) && !tooLong && buf[0] == 0);        // 10
    put("last");
    close(fds[1]);
    expect(InputWaiting());                                                              // 11
    expect(ReadInputLine(buf, sizeof buf, &tooLong) && !strcmp(buf, "last"));           // 12
    expect(!ReadInputLine(buf, sizeof buf, &tooLong));                                   // 13
    expect(InputWaiting());                                                              // 14
    expect(!ReadInputLine(buf, sizeof buf, &tooLong));                                   // 15
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check number";
}

// The wait object in a word of memory shared with a forked process: a
// release wakes the other side's wait.
TEST(Platform, SharedSemaphoreAcrossProcesses) {
  auto* words = static_cast<uint32_t*>(
      mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(words, MAP_FAILED);
  void* ping = SharedSemaphoreCreate("VESK_OPTEX_1_0_0", &words[0]);
  void* pong = SharedSemaphoreCreate("VESK_OPTEX_1_0_1", &words[1]);
  ASSERT_NE(ping, nullptr);
  ASSERT_NE(pong, nullptr);
  EXPECT_FALSE(SharedSemaphoreWaitFor(ping, 5));

  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    void* a = SharedSemaphoreOpen("VESK_OPTEX_1_0_0", &words[0]);
    void* b = SharedSemaphoreOpen("VESK_OPTEX_1_0_1", &words[1]);
    for (int i = 0; i < 100; i++) {
      if (!SharedSemaphoreWaitFor(a, 10000)) _exit(1);
      SharedSemaphoreRelease(b);
    }
    _exit(0);
  }
  for (int i = 0; i < 100; i++) {
    SharedSemaphoreRelease(ping);
    ASSERT_TRUE(SharedSemaphoreWaitFor(pong, 10000)) << "round " << i;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  munmap(words, 4096);
}

TEST(Platform, ChildProcesses) {
  EXPECT_NE(OwnExecutablePath()[0], 0);
  const char* const args[] = {"30", nullptr};
  int error = -1;
  int pid = StartChildProcess("/bin/sleep", args, &error);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(ProcessAlive(pid));
  TerminateChildProcess(pid);
  WaitChildProcess(pid);
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_TRUE(ChildProcessEnded(pid));

  // An ended child is noticed without waiting for it.
  pid = StartChildProcess("/bin/sleep", args, &error);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(ChildProcessEnded(pid));
  TerminateChildProcess(pid);
  bool ended = false;
  for (int i = 0; i < 20000 && !(ended = ChildProcessEnded(pid)); i++) SleepMs(1);
  EXPECT_TRUE(ended);

  EXPECT_EQ(StartChildProcess("/nonexistent/vesk", args, &error), 0);
  EXPECT_EQ(error, ENOENT);

  // A child ends with the process that started it.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int status = InChild([&] {
    int grandchild = StartChildProcess("/bin/sleep", args, nullptr);
    if (write(fds[1], &grandchild, sizeof grandchild) != sizeof grandchild) _exit(2);
    _exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status));
  int grandchild = 0;
  ASSERT_EQ(read(fds[0], &grandchild, sizeof grandchild), ssize_t(sizeof grandchild));
  close(fds[0]);
  close(fds[1]);
  ASSERT_GT(grandchild, 0);
  for (int i = 0; i < 20000 && ProcessAlive(grandchild); i++) SleepMs(1);
  EXPECT_FALSE(ProcessAlive(grandchild));
}
