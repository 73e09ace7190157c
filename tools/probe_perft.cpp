// vesk-probe perft and divide: leaf counts over the moves the search tries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fen.h"
#include "core/perft.h"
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

bool SetUp(const char* fen) {
  const char* error = "unreadable";
  if (ReadFen(fen, &error)) return true;
  printf("illegal fen: %s\n", error ? error : "unreadable");
  return false;
}

void PrintMove(int move, u64 leaves) {
  char text[8];
  MoveToString(move, text);
  printf("%s %llu\n", text, (unsigned long long)leaves);
}

int Usage() {
  fprintf(stderr, "usage: vesk-probe perft \"FEN\" DEPTH | perft DEPTH (FENs on stdin) | divide \"FEN\" DEPTH\n");
  return 2;
}

}  // namespace

int ProbePerft(int argc, char** argv) {
  if (argc == 2) {
    const int depth = ReadDepth(argv[1]);
    if (depth < 0) return Usage();
    if (!SetUp(argv[0])) return 1;
    printf("%llu\n", (unsigned long long)Perft(depth).leaves);
    return 0;
  }
  if (argc != 1) return Usage();
  const int depth = ReadDepth(argv[0]);
  if (depth < 0) return Usage();
  // One FEN a line (anything from ';' on is ignored, so EPD lines work), one
  // count a line; blank lines are skipped.
  int status = 0;
  char line[1024];
  while (fgets(line, sizeof line, stdin)) {
    size_t n = strcspn(line, ";\r\n");
    if (line[n] != ';' && line[n] != '\r' && line[n] != '\n' && n == sizeof line - 1) {
      // Longer than any FEN: drop the rest of the line.
      int c;
      while ((c = getchar()) != EOF && c != '\n') {}
    }
    line[n] = 0;
    if (strspn(line, " \t") == n) continue;
    if (!SetUp(line)) {
      status = 1;
      continue;
    }
    printf("%llu\n", (unsigned long long)Perft(depth).leaves);
    fflush(stdout);
  }
  return status;
}

int ProbeDivide(int argc, char** argv) {
  if (argc != 2) return Usage();
  const int depth = ReadDepth(argv[1]);
  if (depth < 1) return Usage();
  if (!SetUp(argv[0])) return 1;
  const u64 total = Divide(depth, PrintMove);
  printf("total %llu\n", (unsigned long long)total);
  return 0;
}
