// Making and unmaking moves and the null move, incrementally updating keys,
// material, piece-square sum and slider attacks.
#pragma once
#include "core/board.h"

// What make and null move prefetch for the layer above once the child's keys
// are known, before the slider attacks are updated: Prefetch::Keys(parent,
// child).  The layer that wants prefetches instantiates the bodies
// (core/makemove_body.h) with its own type; by default nothing is fetched.
struct NoPrefetch {
  static void Keys(const PlyState*, const PlyState*) {}
};

// Us is the side making (or having made) the move.
template <int Us, class Prefetch = NoPrefetch> void MakeMove(int move);
template <int Us> void UnmakeMove(int move);
template <class Prefetch = NoPrefetch> void MakeNullMove();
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
