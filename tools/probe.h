// Sub-commands of vesk-probe; each gets the arguments after its own name.
#pragma once

int ProbeEval(int argc, char** argv);
int ProbeFlip(int argc, char** argv);
int ProbePerft(int argc, char** argv);
int ProbeDivide(int argc, char** argv);
