// Quiet-move statistics: the History table and the killer updates at cutoffs.
#pragma once
#include "core/types.h"

// History[piece][to]: low byte tries, high byte cutoffs; never 0 in the low byte.
extern u16 History[16][64];
