// libFuzzer target: the whole command stream.  Each input becomes a series of
// UCI lines (position, go with every kind of limit, stop, ponderhit,
// setoption with Threads 1 to 4 among the others, isready, ucinewgame, epd,
// and free text after position and setoption) sent through the pipes of the
// engine program of this build, which runs them in its own command loop.
// Checked: every go gets exactly one bestmove, every isready one readyok, and
// the engine ends with code 0 at quit (a sanitizer report or a crash ends it
// otherwise).  A stop comes before every go, as a GUI waits for the last
// answer, so that no go is read while an earlier search still runs; after
// an epd command no go follows (the test's searches read the lines after it,
// and one of them that is a go is ignored, as during any search).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine_process.h"

namespace {

// The bytes of one input, read from the front; zeros once they run out.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Empty() const { return at >= size; }
  int Next() { return at < size ? data[at++] : 0; }
  int Below(int n) { return Next() % n; }
  // Up to n bytes of text for the rest of a line (no line ends, no zeros).
  std::string Text(int n) {
    std::string s;
    for (int len = Below(n + 1); len > 0 && !Empty(); len--) {
      const char c = char(Next());
      s += c == '\n' || c == '\r' || c == 0 ? ' ' : c;
    }
    return s;
  }
};

const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "7k/8/6K1/8/8/8/8/R7 w - - 0 1",                    // mate in one
    "k7/8/8/8/8/8/6r1/7K w - - 0 1",                    // a single reply
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",                   // checkmated
    "7k/8/6QK/8/8/8/8/8 b - - 0 1",                     // stalemated
    "8/8/2k1p3/1pP1P1p1/p2n4/P5pp/7r/3R3K w - - 4 68",  // mated in two
    "4k3/P7/8/8/8/8/8/4K3 w - - 0 1",
};
const char* const Moves[] = {"e2e4", "e7e5", "g1f3", "b8c6", "d2d4", "a7a8q", "e1g1", "h1g2", "zz", "0000"};

std::string Position(Bytes& b) {
  std::string line = b.Below(3) ? std::string("position fen ") + Fens[b.Below(8)] : "position startpos";
  if (b.Below(2)) {
    line += " moves";
    for (int n = b.Below(5); n > 0; n--) line += std::string(" ") + Moves[b.Below(10)];
  }
  if (b.Below(4) == 0) line += " " + b.Text(24);
  return line;
}

// A go with limits that end quickly, or none (answered at the stop that
// always follows).
std::string Go(Bytes& b) {
  std::string line = "go";
  for (int n = b.Below(4); n > 0; n--) {
    switch (b.Below(12)) {
      case 0: line += " depth " + std::to_string(b.Below(7)); break;
      case 1: line += " nodes " + std::to_string(b.Below(256) * 200); break;
      case 2: line += " mate " + std::to_string(b.Below(4)); break;
      case 3: line += " movetime " + std::to_string(b.Below(60)); break;
      case 4: line += " wtime " + std::to_string(b.Below(256) * 4) + " btime " + std::to_string(b.Below(256) * 4); break;
      case 5: line += " winc " + std::to_string(b.Below(50)) + " binc " + std::to_string(b.Below(50)); break;
      case 6: line += " movestogo " + std::to_string(b.Below(40)); break;
      case 7: line += " infinite"; break;
      case 8: line += " ponder"; break;
      case 9:
        line += " searchmoves";
        for (int m = b.Below(4); m > 0; m--) line += std::string(" ") + Moves[b.Below(10)];
        break;
      case 10: line += " " + b.Text(12); break;
      default: line += " wtime " + std::to_string(b.Below(256) * 4) + " winc " + std::to_string(b.Below(20)); break;
    }
  }
  return line;
}

std::string SetOption(Bytes& b) {
  switch (b.Below(12)) {
    case 0:
    case 1: return "setoption name Threads value " + std::to_string(1 + b.Below(4));
    case 2: return "setoption name Hash value " + std::to_string(1 + b.Below(32));
    case 3: return "setoption name MultiPV value " + std::to_string(1 + b.Below(3));
    case 4: return std::string("setoption name Ponder value ") + (b.Below(2) ? "true" : "false");
    case 5: return "setoption name Move Overhead value " + std::to_string(b.Below(256));
    case 6: return std::string("setoption name PV Hash value ") + (b.Below(2) ? "true" : "false");
    case 7: return std::string("setoption name Aspiration window value ") + (b.Below(2) ? "true" : "false");
    case 8: return "setoption name Clear Hash";
    case 9: return std::string("setoption name CPUTime value ") + (b.Below(2) ? "true" : "false");
    case 10: return std::string("setoption name Large memory pages value ") + (b.Below(2) ? "true" : "false");
    default: return "setoption " + b.Text(32);
  }
}

struct Stream {
  std::vector<std::string> lines;
  int gos = 0, isreadys = 0;
  void Add(const std::string& line) {
    lines.push_back(line);
    isreadys += line == "isready";
  }
};

Stream MakeStream(Bytes& b) {
  Stream s;
  bool afterEpd = false;
  for (int n = 0; n < 24 && !b.Empty(); n++) {
    switch (b.Below(10)) {
      case 0: s.Add(Position(b)); break;
      case 1:
      case 2:
        s.Add("stop");
        if (afterEpd) break;
        s.Add(Go(b));
        s.gos++;
        break;
      case 3: s.Add("stop"); break;
      case 4: s.Add("ponderhit"); break;
      case 5: s.Add(SetOption(b)); break;
      case 6: s.Add("isready"); break;
      case 7: s.Add("ucinewgame"); break;
      case 8:
        s.Add("epd " + std::to_string(b.Below(20)));
        afterEpd = true;
        break;
      default: s.Add(b.Below(2) ? "position " + b.Text(40) : "setoption " + b.Text(40)); break;
    }
  }
  s.Add("stop");
  s.Add("isready");
  return s;
}

// The folder the engine runs in, with the positions of the epd command.
const std::string& WorkDirectory() {
  static const std::string dir = [] {
    std::string d = MakeTestDirectory("vesk_fuzz_commands_");
    if (FILE* f = fopen((d + "/op.epd").c_str(), "w")) {
      fputs("7k/8/6K1/8/8/8/8/R7 w - - bm a1a8;\n", f);
      fputs("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n", f);
      fclose(f);
    }
    return d;
  }();
  return dir;
}

[[noreturn]] void Fail(const Stream& s, const char* what, int got, int wanted) {
  fprintf(stderr, "command stream: %s: %d, wanted %d\n", what, got, wanted);
  for (const std::string& line : s.lines) fprintf(stderr, "> %s\n", line.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes{data, size};
  const Stream s = MakeStream(bytes);
  EngineProcess engine;
  EngineOptions options;
  options.threads = 1;
  options.directory = WorkDirectory();
  if (!engine.Start(options)) Fail(s, "engine not started", 0, 1);
  if (!engine.ReadThroughBanner()) Fail(s, "no banner", 0, 1);
  std::string text;
  for (const std::string& line : s.lines) text += line + "\n";
  engine.Send(text);
  int bestmoves = 0, readyoks = 0;
  std::string line;
  while (readyoks < s.isreadys && engine.ReadLine(line)) {
    bestmoves += line.rfind("bestmove", 0) == 0;
    readyoks += line == "readyok";
  }
  if (readyoks != s.isreadys) Fail(s, "readyok lines", readyoks, s.isreadys);
  engine.SendLine("quit");
  while (engine.ReadLine(line)) bestmoves += line.rfind("bestmove", 0) == 0;
  if (!engine.Wait() || !engine.ExitedWith(0)) Fail(s, "exit at quit (status)", engine.status, 0);
  if (bestmoves != s.gos) Fail(s, "bestmove lines", bestmoves, s.gos);
  return 0;
}
