// In-process runs of the search driver: standard input replaced by an empty
// pipe (so the input poll finds nothing waiting) and standard output captured
// into a temporary file for the duration of one call.
#pragma once
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <functional>
#include <string>

#include "driver/engine.h"
#include "search/output.h"
#include "search/root.h"
#include "search/timeman.h"

// The search's records (limits, clock banks, output, root statistics,
// options) as a test found them; Restore puts them back.
struct SavedSearchState {
  SearchLimitsRecord limits = SearchLimits;
  ClockBankRecord banks = ClockBanks;
  SearchOutputRecord output = SearchOutput;
  RootStatsRecord root = RootStats;
  SearchOptionsRecord options = SearchOptions;

  void Restore() const {
    SearchLimits = limits;
    ClockBanks = banks;
    SearchOutput = output;
    RootStats = root;
    SearchOptions = options;
  }
};

// An anonymous pipe as two descriptors (on Windows one the input poll can peek).
inline int OpenTestPipe(int fds[2]) {
#ifdef _WIN32
  return _pipe(fds, 65536, _O_BINARY);
#else
  return pipe(fds);
#endif
}

class DriverIo {
 public:
  // Runs body with the redirections in place (input, short, already waiting
  // on standard input) and returns what it printed.
  static std::string Capture(const std::function<void()>& body, const std::string& input = "") {
    fflush(stdout);
    int fds[2];
    if (OpenTestPipe(fds) != 0) return "(no pipe)";
    if (!input.empty() && write(fds[1], input.data(), input.size()) != ssize_t(input.size())) return "(no input)";
    const int savedIn = dup(0), savedOut = dup(1);
    FILE* out = tmpfile();
    dup2(fds[0], 0);
    dup2(fileno(out), 1);
    body();
    fflush(stdout);
    dup2(savedOut, 1);
    dup2(savedIn, 0);
    close(savedIn);
    close(savedOut);
    close(fds[0]);
    close(fds[1]);
    std::string text;
    rewind(out);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    fclose(out);
    return text;
  }
};

// Lines of a text.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
