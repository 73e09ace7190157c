// Runs the vesk-probe program for tests: arguments already shell-quoted,
// optional standard input (through a temporary file removed afterwards).
// Returns the output lines and, when asked, the exit status.  (POSIX, test code only.)
#pragma once
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::string> RunProbeProgram(const std::string& args, const std::string* input,
                                                int* status = nullptr) {
  std::string command = std::string(VESK_PROBE) + " " + args;
  std::string path;
  if (input) {
    // One file per call and process: tests run in parallel, several checkouts too.
    static int calls = 0;
    path = testing::TempDir() + "vesk_probe_input_" + std::to_string(getpid()) + "_" +
           std::to_string(calls++) + ".txt";
    std::ofstream(path) << *input;
    command += " < '" + path + "'";
  }
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    char buf[512];
    std::string partial;
    while (fgets(buf, sizeof buf, pipe)) {
      partial += buf;
      if (partial.back() == '\n') {
        partial.pop_back();
        lines.push_back(partial);
        partial.clear();
      }
    }
    if (!partial.empty()) lines.push_back(partial);
    const int rc = pclose(pipe);
    if (status) *status = rc;
  }
  if (!path.empty()) std::remove(path.c_str());
  return lines;
}
