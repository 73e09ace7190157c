// The UCI command loop: one line of standard input read and executed per
// call, and the option handler.
#pragma once
#include "core/types.h"

// One input line: at most 65,535 characters and the terminating zero.
constexpr int InputLineSize = 65536;

// Reads one line and executes it.  End of input ends the process (code 0); a
// line longer than the buffer is consumed whole and ignored.
void ReadCommand();

// The input poll's command hook: reads and executes the lines waiting on
// standard input, until one of them sets Stop.
void ExecuteWaitingInput();

// Executes one command line (without its newline).
void ExecuteCommand(const char* line);

// setoption ...: stores the setting.  A change of hash size, large-page
// setting or number of processes throws RestartRequest after storing it.
void SetOptionCommand(const char* line);
