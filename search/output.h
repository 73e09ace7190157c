// The search's output: its info lines, the current-move line and the closing
// bestmove line, each printing what it is given, with the principal
// variation rebuilt from the hash tables; the search's clock and the
// multi-PV lines they show.
#pragma once
#include "core/types.h"

struct SearchOutputRecord {
  bool Verbose = false;         // info lines and the result are printed (a new game sets it)
  bool InputIsConsole = false;  // standard input is a terminal: every new best move is shown
  char PendingText[512] = {};   // latest "info currmove" line, not yet printed
  i64 LastFlushTick = 0;        // tick when the input poll last printed it
  i64 StartTick = 0;            // tick when the search's go arrived (32-bit tick)
};

extern SearchOutputRecord SearchOutput;

// Milliseconds since go arrived: the time of the lines, and of the time checks.
u32 SearchTime();

// Multi-PV lines, best first: a move in the low 16 bits and its signed score in
// the high 16 bits; an entry 0 ends the list, which never reaches past its
// 128 entries (readers stop at MultiPVListSize).
constexpr int MultiPVListSize = 128;
extern i32 MultiPVList[MultiPVListSize];

inline int MultiPVMove(i32 entry) { return entry & 0xffff; }
inline int MultiPVScore(i32 entry) { return entry >> 16; }
inline i32 MultiPVEntry(int move, int score) { return i32(u32(score) << 16 | u32(move & 0xffff)); }

// The variation being built: at most 64 moves and a 0 that ends it.
extern Move PVLine[65];
extern i32 PVLength;    // moves in PVLine so far
extern i32 PVCapacity;  // moves wanted (never more than 64 are taken)

// Appends the hash moves from Current on to PVLine, playing each one and
// taking it back; stops at capacity, at a position with no usable hash move
// (none, or one that cannot be played here), at a repetition and before the
// ply stack runs out.
void ExtractPV();

// "mate " or "cp " and the number printed after it.
struct ScoreText {
  const char* prefix;
  int value;
};
ScoreText ScoreToText(int score);

// Nodes per second after ms milliseconds; 0 at 0 ms.
i64 NodesPerSecond(u64 nodes, u32 ms);

// "info depth N" for a root search to depth (half-plies).
void PrintDepth(int depth);
// Keeps the current-move line of the move (numbered from 1) for the input poll.
void SetPendingMove(int move, int number);
// The input poll's part: the kept current-move line, after five seconds of
// search (elapsed ms), at most once a second.
void FlushPendingMove(u32 now, int elapsed);
// One info line for the single-line search: depth as printed (half-plies / 2),
// the window the score was searched in (bound words), the principal variation
// from first on.
void SearchInfo(int depth, int alpha, int beta, int score, int first);
// One info line per multi-PV line (count lines at most, up to an entry 0);
// lines after searchedIndex still hold the previous iteration and print depth - 1.
void MultiPVInfo(const i32* lines, int count, int depth, int searchedIndex);
// The closing lines of a search: "info nodes ... time ... score ..." and
// "bestmove ..." (with the ponder move when the hash holds a reply); without
// a best move (no legal move) "info depth 0 score ..." and "bestmove 0000".
void PrintBestMove(Move best, int score);
// "info string <text>".
void PrintInfoString(const char* text);
