// vesk-probe perft and divide: leaf counts over the moves the search tries
// (the staged picker with the legality filter, the evaluation run at every
// node as the search does).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/fen.h"
#include "search/perft.h"
#include "tools/probe.h"

namespace {

constexpr int MaxDepth = 30;

// A depth argument: a whole number 0..MaxDepth, else -1.
int ReadDepth(const char* text) {
  char* end = nullptr;
  long d = strtol(text, &end, 10);
  if (end == text || *end != 0 || d < 0 || d > MaxDepth) return -1;
  return int(d);
}

void PrintMove(int move, u64 leaves) {
  char text[8];
  MoveToString(move, text);
  printf("%s %llu\n", text, (unsigned long long)leaves);
}

int Usage() {
  fprintf(stderr,
          "usage: vesk-probe perft \"FEN\" DEPTH | perft DEPTH (FENs on stdin) | divide \"FEN\" DEPTH\n");
  return 2;
}

}  // namespace

int ProbePerft(int argc, char** argv) {
  if (argc == 2) {
    const int depth = ReadDepth(argv[1]);
    if (depth < 0) return Usage();
    if (!ProbeSetUp(argv[0])) return 1;
    printf("%llu\n", (unsigned long long)Perft(depth).leaves);
    return 0;
  }
  if (argc != 1) return Usage();
  const int depth = ReadDepth(argv[0]);
  if (depth < 0) return Usage();
  // One FEN a line (from a ';' on the line is ignored, so EPD lines serve),
  // one answer line each.
  std::string line;
  while (std::getline(std::cin, line)) {
    line = line.substr(0, line.find(';'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (ProbeSetUp(line)) printf("%llu\n", (unsigned long long)Perft(depth).leaves);
    fflush(stdout);
  }
  return 0;
}

int ProbeDivide(int argc, char** argv) {
  if (argc != 2) return Usage();
  const int depth = ReadDepth(argv[1]);
  if (depth < 1) return Usage();
  if (!ProbeSetUp(argv[0])) return 1;
  const u64 total = Divide(depth, PrintMove);
  printf("total %llu\n", (unsigned long long)total);
  return 0;
}
