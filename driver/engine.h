// Process start-up, the restart point and the new-game reset.
#pragma once
#include "core/types.h"

// Completed passes through the start sequence.
extern i32 StartCount;

// Set when ucinewgame or Clear Hash arrives during a search: the reset waits
// until the search has unwound (NewGame clears it).
extern bool NewGamePending;

// Thrown by setoption after storing a setting that needs new hash tables or a
// new number of processes; caught at the restart point of ProcessStartup.
struct RestartRequest {};

[[noreturn]] void ProcessStartup(int argc, char** argv);

// Start-up for tools and tests: processor features, the precomputed tables
// (this process acting as master), the input poll's command hook and a new
// game, without the command loop.
void InitStandalone();

// Resets the game: gain and history tables, ply stack, hash (when asked and
// master), start position, the search limits, clock banks and root
// statistics; output on.  The MultiPV option goes back to 1 on the first game
// of the process only; the other options are kept.
void NewGame(bool clearHash);

// Processes that search together by default: one per processor up to 16, one
// per core on a hyper-threaded machine, at least 1.
int DefaultProcessCount(int processors, bool hyperThreaded);
