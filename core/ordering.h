// Move-ordering statistics that the generators and the picker read.  The
// layers above keep them: the evaluation writes Gain after each quiet move,
// the search writes History at cutoffs (the killers live in PlyState).
#pragma once
#include "core/types.h"

// Gain[piece][move & 0xfff]: largest recent evaluation change a quiet move caused.
extern i16 Gain[16][4096];

// History[piece][to]: low byte tries, high byte cutoffs; never 0 in the low byte.
// The table is OwnHistory, or the one in the memory shared between the
// processes while that is mapped (parallel/shared.h), so that every process
// orders its quiet moves by the cutoffs of all.
extern u16 (*History)[64];
extern u16 OwnHistory[16][64];

// Ordering score of a history entry: 256 * cutoffs / tries.
inline int HistoryScore(u16 h) { return (h & 0xff00) / (h & 0xff); }

// Every History entry to 1 (one try, no cutoff).
void ClearHistory();
