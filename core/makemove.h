// Making and unmaking moves and the null move, incrementally updating keys,
// material, piece-square sum and slider attacks.
#pragma once
#include "core/board.h"

// Us is the side making (or having made) the move.
template <int Us> void MakeMove(int move);
template <int Us> void UnmakeMove(int move);
void MakeNullMove();
// Undoing a null move: step Current back and decrement HistoryCount.
inline void UnmakeNullMove() {
  Current--;
  HistoryCount--;
}

// Variants chosen by the side to move of Current (for MakeMove) or of the
// parent state (for UnmakeMove).
inline void MakeMove(int move) {
  ForColour(Current->turn, [&]<int Us>() { MakeMove<Us>(move); });
}
inline void UnmakeMove(int move) {
  ForColour((Current - 1)->turn, [&]<int Us>() { UnmakeMove<Us>(move); });
}
