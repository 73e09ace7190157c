// Sub-commands of vesk-probe; each gets the arguments after its own name.
#pragma once
#include <string>

// Sets up the FEN of an argument or input line (at most 1000 characters), or
// prints the "error: ..." answer line and returns false.
bool ProbeSetUp(const std::string& fen);

int ProbeEval(int argc, char** argv);
int ProbeFlip(int argc, char** argv);
int ProbePerft(int argc, char** argv);
int ProbeDivide(int argc, char** argv);
