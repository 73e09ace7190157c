// The shared transposition table and PV hash, and their age counter.
#pragma once
#include "core/types.h"

extern u16 HashDate;  // stamped into every entry stored or hit in this search

// Set-up of a position from FEN advances the date; past 0x8000 it restarts at 2
// and every stored entry is re-dated to 1 so replacement stays ordered.
void AdvanceHashDate();
