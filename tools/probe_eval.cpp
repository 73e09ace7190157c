// vesk-probe eval and flip: the static evaluation of a FEN, and its
// colour-flipped FEN.  With a FEN argument one answer; without, one FEN per
// line from standard input and one answer line each.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/board.h"
#include "core/fen.h"
#include "eval/evaluate.h"
#include "tools/fen_flip.h"
#include "tools/probe.h"

namespace {

// One answer line for one FEN; false when the FEN was not usable.
bool Answer(const std::string& fen, bool flip) {
  if (!ProbeSetUp(fen)) return false;
  if (flip) {
    std::string out;
    if (!FlipFen(fen, out)) {
      printf("error: cannot flip this FEN\n");
      return false;
    }
    printf("%s\n", out.c_str());
  } else {
    Current->eval_key = 0;
    Evaluate();
    printf("%d\n", Current->score);
  }
  return true;
}

int Run(int argc, char** argv, bool flip) {
  if (argc > 0) {
    std::string fen;
    for (int i = 0; i < argc; i++) fen += std::string(i ? " " : "") + argv[i];
    return Answer(fen, flip) ? 0 : 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Answer(line, flip);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int ProbeEval(int argc, char** argv) { return Run(argc, argv, false); }
int ProbeFlip(int argc, char** argv) { return Run(argc, argv, true); }
