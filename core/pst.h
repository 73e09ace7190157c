// Piece-square values, packed (endgame * 65536 + opening), computed at start.
// The board keeps their sum (PlyState::pst), updated by make move.
#pragma once
#include "core/types.h"

extern i32 PST[16][64];
void InitPST();
