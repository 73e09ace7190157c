// The root move list of the running search and the lines of a multi-PV search.
#pragma once
#include "core/types.h"

// A root move (low 16 bits of move) and its ordering key for the next iteration.
struct RootMove {
  u32 move;
  i32 key;
};

constexpr int MaxRootMoves = 256;
constexpr int MultiPVListSize = 128;

// Up to 256 entries followed by one whose move is 0.
extern RootMove RootMoves[MaxRootMoves + 1];
extern i32 RootMoveCount;

// Multi-PV lines, best first: a move in the low 16 bits and its signed score in
// the high 16 bits; an entry 0 ends the list, which never reaches past its
// 128 entries (readers stop at MultiPVListSize).
extern i32 MultiPVList[MultiPVListSize];

inline int MultiPVMove(i32 entry) { return entry & 0xffff; }
inline int MultiPVScore(i32 entry) { return entry >> 16; }
inline i32 MultiPVEntry(int move, int score) { return i32(u32(score) << 16 | u32(move & 0xffff)); }

// Fills RootMoves and Current's move list with the legal moves of Current
// (restricted to SearchMoves when given), the hash move first.
void BuildRootMoves();

// Searches every root move to depth (half-plies) inside (alpha, beta) and returns the score.
int RootSearch(int alpha, int beta, int depth);
// One multi-PV iteration; returns the best score.
int MultiPVRootSearch(int depth);

// The root position kept for the abort point, and its restoration there
// (Current back to the root state, board and key history as they were).
void SaveRootPosition();
void RestoreRootPosition();

// Per side to move.
template <int Us> void IterativeDeepening();
template <int Us> void BuildRootMoves();
template <int Us> int RootSearch(int alpha, int beta, int depth);
template <int Us> int MultiPVRootSearch(int depth);
