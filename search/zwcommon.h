// What the zero-window and evasion searches share: the ply and draw tests at
// the top of a node, the extension rules, and the back move.
#pragma once
#include <algorithm>

#include "core/board.h"
#include "core/tables.h"
#include "core/types.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"

// The mate-distance bounds, the end of the state stack and the draw rules of
// a node with FlagPlyChecks.  Returns true with the node's result in *value.
inline bool PlyChecksEnd(int beta, int* value) {
  const int ply = Ply();
  if (-MateValue + ply >= beta) return *value = beta, true;
  if (MateValue - ply < beta) return *value = beta - 1, true;
  if (ply >= 126) {
    Evaluate();
    return *value = Current->score, true;
  }
  if (DrawByRule()) return *value = 0, true;
  return false;
}

// Extension of a move that neither checks nor is the single reply: a passed
// pawn leaving its sixth or seventh rank, below depth 16.
template <int Us> inline int PasserExtension(int move, int depth) {
  return depth < 16 && PassedPawnPush<Us>(move) ? 1 : 0;
}

// Enemy pawns on their own seventh rank (one step from promoting).
template <int Us> inline u64 EnemySeventhPawns() {
  return Board.bb[Own<Them<Us>>(WhitePawn)] & RelativeRankMask<Them<Us>>(6);
}

// The move that would undo the side to move's previous quiet move, when a
// draw is not good enough (beta > 0) and the move is reversible, else 0.  The
// undoing move needs its destination (the old origin) empty: otherwise its
// word would be a capture's.
inline int BackMoveAt(int beta) {
  if (beta <= 0 || Current->reversible < 2) return 0;
  const int m = BackMove();
  return m && Board.square[To(m)] == 0 ? m : 0;
}

// Singular-extension levels by the extension given to the move that led here
// (bits 16..19 of the flags): the strong level and the weak one.
inline int SingularLimit1(int flags) {
  const int bits = (flags >> 16) & 15;
  return bits == 0 ? 3 : bits == 1 ? 2 : 1;
}
inline int SingularLimit2(int flags) { return ((flags >> 16) & 15) == 0 ? 2 : 1; }

// Singular extension of the hash move at a node off the principal variation:
// the node's excluded-move search (Excluded) shows how far the other moves stay
// below beta.  Returns the extension, raised to limit2 and then limit1.
template <int (*Excluded)(int, int, int)>
inline int SingularExtension(int ext, int beta, int depth, int flags, int hashMove, int hashLow,
                             int hashDepth) {
  if (depth < 16) return ext;
  const int limit1 = SingularLimit1(flags), limit2 = SingularLimit2(flags);
  const int sDepth = depth - std::min(depth / 2, 12);
  if (ext >= limit1 || hashLow < beta || hashDepth < sDepth) return ext;
  if (ext < limit2) {
    const int b1 = beta - std::min(depth / 2, 16);
    if (Excluded(b1, sDepth, hashMove) >= b1) return ext;
    ext = limit2;
  }
  const int b2 = beta - std::min(depth, 32);
  if (Excluded(b2, sDepth, hashMove) < b2) ext = limit1;
  return ext;
}

// Gain table entry of a quiet move (moving piece, origin and destination).
inline int GainOf(int move) { return Gain[Board.square[From(move)]][move & 0xfff]; }

// The own king is attacked in the position after the move (Current is the child).
template <int Us> inline bool MoverLeftInCheck() {
  return (Current->att[Them<Us>] & Board.bb[Own<Us>(WhiteKing)]) != 0;
}

// An enemy pawn on its own seventh rank with the square ahead of it empty.
template <int Us> inline bool EnemyPawnCanPromote() {
  const u64 pawns = EnemySeventhPawns<Us>();
  const u64 ahead = PushUp<Them<Us>>(pawns);
  return (ahead & ~Occupied()) != 0;
}

// The side has a piece other than pawns and its king.
template <int Us> inline bool HasPieces() {
  return (Board.bb[Us] & ~(Board.bb[Own<Us>(WhitePawn)] | Board.bb[Own<Us>(WhiteKing)])) != 0;
}
