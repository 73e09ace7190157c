// What both forms of EngineProcess share: how a test starts an engine
// program, and the conversation built on the form's own Send and
// ReadOutputLine.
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

// The banner a master prints once it is ready.
inline const std::string EngineBanner = "Vesk V375 x64";

// What an engine prints where the system grants it huge pages for the hash
// table: a notice the tests pass over wherever it comes.
inline const std::string LargePageNotice = "Large page hash";

template <class Engine>
struct EngineConversation {
  void SendLine(const std::string& line) { Self().Send(line + "\n"); }

  // Next output line without its newline, past any large-page notice; false
  // at end of output or time-out.
  bool ReadLine(std::string& line) {
    do
      if (!Self().ReadOutputLine(line)) return false;
    while (line == LargePageNotice);
    return true;
  }

  // Lines up to and including the first one equal to last.
  std::vector<std::string> ReadUntil(const std::string& last) {
    std::vector<std::string> lines;
    std::string line;
    while (ReadLine(line)) {
      lines.push_back(line);
      if (line == last) break;
    }
    return lines;
  }

  // Reads up to and including the banner (past what comes before it); false
  // if the output ends first.
  bool ReadThroughBanner() {
    const std::vector<std::string> lines = ReadUntil(EngineBanner);
    return !lines.empty() && lines.back() == EngineBanner;
  }

  // Reads up to the answer of a search: the bestmove line, or "" at end of
  // output or time-out.
  std::string ReadBestMove() {
    std::string line;
    while (ReadLine(line))
      if (line.rfind("bestmove ", 0) == 0) return line;
    return "";
  }

  // Everything the engine prints for one command, fenced by isready.
  std::vector<std::string> Ask(const std::string& command) {
    SendLine(command);
    return Sync();
  }

  // Everything printed before the answer to an isready sent now.
  std::vector<std::string> Sync() {
    SendLine("isready");
    std::vector<std::string> lines = ReadUntil("readyok");
    if (!lines.empty() && lines.back() == "readyok") lines.pop_back();
    return lines;
  }

 private:
  Engine& Self() { return static_cast<Engine&>(*this); }
};
