// Runs the vesk-probe program for tests: arguments already shell-quoted,
// optional standard input (through a temporary file removed afterwards).
// Returns the output lines and, when asked, the exit status.  (Test code only;
// on Windows the program runs with pipes made there and the quoted arguments
// are given in double quotes.)
#pragma once
#ifdef _WIN32
#include "tests/engine_process_windows.h"
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
inline std::vector<std::string> RunProbeProgram(const std::string& args, const std::string* input,
                                                int* status = nullptr) {
  std::string commandLine = std::string("\"") + VESK_PROBE + "\" " + args;
  for (char& c : commandLine)
    if (c == '\'') c = '"';
  std::vector<std::string> lines;
  WindowsChild child;
  if (!StartWindowsChild(commandLine, "", false, &child)) return lines;
  if (input) {
    DWORD n = 0;
    WriteFile(child.toChild, input->data(), DWORD(input->size()), &n, nullptr);
  }
  CloseHandle(child.toChild);
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(child.fromChild, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(child.fromChild);
  WaitForSingleObject(child.info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.info.hProcess, &code);
  CloseHandle(child.info.hProcess);
  if (status) *status = int(code);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}
#else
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
#endif
