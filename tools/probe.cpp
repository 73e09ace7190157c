// vesk-probe: command-line access to the engine's evaluation and move
// generation, for tests and for debugging.
#include "tools/probe.h"

#include <cstdio>
#include <cstring>

#include "core/fen.h"
#include "driver/engine.h"

bool ProbeSetUp(const std::string& fen) {
  constexpr size_t MaxLine = 1000;
  if (fen.size() > MaxLine) {
    printf("error: line too long\n");
    return false;
  }
  // Stays null if ReadFen fails without giving a reason; the general text is printed then.
  const char* error = nullptr;
  if (ReadFen(fen.c_str(), &error)) return true;
  printf("error: %s\n", error ? error : "unusable FEN");
  return false;
}

int main(int argc, char** argv) {
  struct Command {
    const char* name;
    int (*run)(int, char**);
  };
  static const Command commands[] = {
      {"eval", ProbeEval}, {"flip", ProbeFlip}, {"perft", ProbePerft}, {"divide", ProbeDivide}};
  if (argc >= 2)
    for (const Command& c : commands)
      if (strcmp(argv[1], c.name) == 0) {
        InitStandalone();
        // The handler counts from its own first argument: for perft FEN 3, argc is 4 here and 2
        // there, with the FEN in argv[0].
        return c.run(argc - 2, argv + 2);
      }
  fprintf(stderr,
          "usage: vesk-probe eval [FEN] | flip [FEN] | perft [FEN] DEPTH | divide FEN DEPTH\n");
  // A missing or unknown sub-command ends with 2; an unusable FEN argument gives 1.
  return 2;
}
