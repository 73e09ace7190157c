// Iterative deepening and the root search: the options they read, what they
// learn at the root, the root move list and the lines of a multi-PV search.
#pragma once
#include "core/types.h"

// The settings of setoption that the searches and their time management read.
constexpr i32 DefaultMoveOverhead = 10;  // ms; option Move Overhead, 0..5000
constexpr i32 MaxMoveOverhead = 5000;

struct SearchOptionsRecord {
  i32 MultiPV = 1;  // lines searched in analysis (1 on the first new game)
  bool PonderOption = false;
  bool CPUTimeOption = false;
  bool PVHashOption = true;
  bool AspirationOption = true;
  // ms taken off the own clock before planning: the time between the GUI's
  // clock and the engine's (process wake-up, pipes, a busy machine).
  i32 MoveOverhead = DefaultMoveOverhead;
};

extern SearchOptionsRecord SearchOptions;

// What the running (or last) search learnt at the root; the time check reads it.
struct RootStatsRecord {
  Move BestMove = 0;
  i32 BestScore = 0;
  i32 PrevScore = 0;               // score of the last finished iteration
  i32 LastDepth = 0;               // depth of the last iteration (128: no previous search)
  i32 LastIterationTime = 0;       // ms since go when it ended
  bool ScoreDropped = false;       // the last iteration scored 50 below the one before
  bool FirstMoveFailedLow = false;
  bool BestMoveChanged = false;
  bool BestMoveStable = false;
  i32 SingularLevel = 0;           // 0..2: how clearly the first move stood out
};

extern RootStatsRecord RootStats;

// The statistics of no search (a new game); PrevScore is kept.
void ResetRootStats();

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

// Runs one search from Current and prints its result.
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
