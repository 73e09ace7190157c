// Piece-square values, packed (endgame * 65536 + opening), computed at start.
#pragma once
#include "core/types.h"

extern i32 PST[16][64];
void InitPST();
