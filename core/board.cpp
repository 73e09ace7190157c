/*
 * Storage for the shared position; Current starts at the root record.
 */
#include "core/board.h"

BoardState Board;
PlyState StateStack[StackSize];
PlyState* Current = StateStack;
u64 KeyHistory[KeyHistorySize];
i32 HistoryCount;
u64 Nodes;

// Mixed-radix digits: White has 0 to 2 queens, so Black's weighs 3.
const i32 MaterialWeight[16] = {0,     0,      11664, 104976, 1296, 3888, 81, 162,
                                324,   648,    9,     27,     1,    3,    0,  0};
