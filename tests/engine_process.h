// Runs the real engine executable with pipes on its standard input and
// output, for tests that talk UCI to it.  (Test code only: POSIX, or Windows
// with the pipes made on the Windows side, which the engine can peek.)
#pragma once
#include "tests/engine_common.h"

#ifdef _WIN32
#include "tests/engine_process_windows.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A new empty folder for a test, named stem and a unique tail ("" on
// failure), and its removal.
inline std::string MakeTestDirectory(const std::string& stem) {
  std::string pattern = "/tmp/" + stem + "XXXXXX";
  const char* dir = mkdtemp(pattern.data());
  return dir ? dir : "";
}
inline void RemoveTestDirectory(const std::string& path) { rmdir(path.c_str()); }

// Processor time the process has used, in clock ticks.
inline long long ProcessorTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::vector<std::string> fields;
  for (size_t at = end + 2; at < text.size();) {
    const size_t next = text.find(' ', at);
    fields.push_back(text.substr(at, next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  // utime and stime, the 14th and 15th fields (the 12th and 13th after the state).
  return fields.size() > 12 ? std::stoll(fields[11]) + std::stoll(fields[12]) : -1;
}


struct EngineProcess : EngineConversation<EngineProcess> {
  using Options = EngineOptions;
  pid_t pid = -1;
  int toEngine = -1;    // engine's standard input
  int fromEngine = -1;  // engine's standard output
  std::string received;
  int status = 0;
  bool ended = false;

  // Generous limit against a hung engine; the sanitizer build starts slowly.
  static constexpr int TimeoutMs = 120000;

  bool Start(const Options& options = {}, const char* binary = VESK_BINARY) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
      if (options.oneProcessor) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
          for (int c = 0; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &set)) {
              CPU_ZERO(&set);
              CPU_SET(c, &set);
              sched_setaffinity(0, sizeof set, &set);
              break;
            }
      }
      std::vector<char*> argv{const_cast<char*>(binary)};
      for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toEngine = in[1];
    fromEngine = out[0];
    if (const std::string line = options.FirstLine(); !line.empty()) SendLine(line);
    return true;
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(toEngine, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += size_t(n);
    }
  }

  // Next output line without its newline; false at end of output or time-out.
  bool ReadOutputLine(std::string& line) {
    for (;;) {
      size_t nl = received.find('\n');
      if (nl != std::string::npos) {
        line = received.substr(0, nl);
        received.erase(0, nl + 1);
        return true;
      }
      pollfd p{fromEngine, POLLIN, 0};
      const int ready = poll(&p, 1, TimeoutMs);
      if (ready < 0 && errno == EINTR) continue;  // a signal of the caller's (a fuzzer's timer)
      if (ready <= 0) return false;
      char buf[4096];
      ssize_t n = read(fromEngine, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      received.append(buf, size_t(n));
    }
  }

  void CloseInput() {
    if (toEngine >= 0) close(toEngine);
    toEngine = -1;
  }

  // Waits for the engine to end; false on time-out (it is then killed).
  bool Wait() {
    for (int waited = 0; waited < TimeoutMs; waited += 5) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        ended = true;
        return true;
      }
      usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ended = true;
    return false;
  }
  bool ExitedWith(int code) const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == code; }

  // Asks the engine to end as a system would (SIGTERM) / whether it so ended.
  void Terminate() { kill(pid, SIGTERM); }
  bool Terminated() const { return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM; }

  ~EngineProcess() {
    CloseInput();
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (fromEngine >= 0) close(fromEngine);
  }
};
#endif
