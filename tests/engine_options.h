// How a test starts an engine program (both forms of EngineProcess).
#pragma once
#include <string>
#include <vector>

struct EngineOptions {
  std::vector<std::string> args;  // after the program name
  std::string directory;          // working directory ("" = unchanged)
  bool oneProcessor = false;      // start restricted to one processor
  // The process count an engine started without arguments is given before
  // anything else, so that a test searches with the same number of processes
  // on every machine and the tests running side by side do not ask for many
  // times the machine's processors.  0 keeps the engine's own default (the
  // tests of that default and of restarts from it).
  int threads = 2;

  std::string FirstLine() const {
    if (threads <= 0 || !args.empty()) return "";
    return "setoption name Threads value " + std::to_string(threads);
  }
};
