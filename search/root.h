// The search's entry, iterative deepening and the root search, with the root
// move list.
#pragma once
#include "core/types.h"
#include "search/timeman.h"

// A root move (low 16 bits of move) and its ordering key for the next iteration.
struct RootMove {
  u32 move;
  i32 key;
};

constexpr int MaxRootMoves = 256;

// Up to 256 entries followed by one whose move is 0.
extern RootMove RootMoves[MaxRootMoves + 1];
extern i32 RootMoveCount;

// The one entry of a search, for go, the EPD test and the benchmark: the
// limits become SearchLimits, the search's time counts from startTick (when
// go arrived), and the search runs from Current (IterativeDeepening) to its
// result in RootStats.
void RunSearch(const SearchLimitsRecord& limits, u32 startTick);
// The iterations of a search from Current under SearchLimits, with its result
// printed when it answers a go.
void IterativeDeepening();
// True when the root of the last search had exactly one legal move.
bool RootHasSingleMove();
// The move an info line's variation starts with: the best move so far, else
// the first root move (0 when there is none).
int InfoLineMove();
// Ends a search's time bookkeeping (the CPUTime bank) and prints its result,
// the closing lines of the go (PrintBestMove); the go no longer waits.
// Every answered go calls it once.
void ReportBestMove();
// Answers the go whose search ended by itself and waits for stop or
// ponderhit (go infinite, go ponder); nothing when no go waits for its answer.
void AnswerWaitingGo();

// Fills RootMoves and Current's move list with the legal moves of Current
// (restricted to SearchMoves when given), the hash move first.  A SearchMoves
// list that leaves no legal move is dropped (all moves, and an info string
// saying so).
void BuildRootMoves();

// Searches every root move to depth (half-plies) inside (alpha, beta) and returns the score.
int RootSearch(int alpha, int beta, int depth);
