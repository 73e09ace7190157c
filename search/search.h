// The tree searches below the root: quiescence, zero-window, evasion and PV
// searches, each one template over the side to move, and what they share.
#pragma once
#include "core/board.h"
#include "core/makemove.h"
#include "core/tables.h"
#include "core/types.h"
#include "eval/evaluate.h"
#include "search/hash.h"

// SearchFlags: a move in bits 0..15, the extension granted to the move that
// led here in bits 16..19, and these flags.
constexpr int FlagHashProbe = 0x100000;
constexpr int FlagPlyChecks = 0x200000;
constexpr int FlagEvaluate = 0x400000;
constexpr int FlagNoNull = 0x800000;
constexpr int FlagNoKiller = 0x1000000;
constexpr int FlagNeedMove = 0x2000000;

// The parts of a flag word: the move (the hash move handed down), the
// extension, and both together (what a side in check hands to its evasion
// search, every flag dropped).
constexpr int FlagsMove(int flags) { return flags & 0xffff; }
constexpr int FlagsExtension(int flags) { return (flags >> 16) & 15; }
constexpr int FlagsMoveAndExtension(int flags) { return flags & 0xfffff; }

// Flag words of a child search after a move extended by ext half-plies.  A
// PV child takes the extension alone; a zero-window child also probes the
// table and makes the ply, mate-distance and draw tests, and evaluates itself
// unless the parent evaluated it after the move.
constexpr int ExtensionFlags(int ext) { return ext << 16; }
constexpr int ChildFlags(int ext) { return ExtensionFlags(ext) | FlagHashProbe | FlagPlyChecks; }
constexpr int ChildFlagsEvaluate(int ext) { return ChildFlags(ext) | FlagEvaluate; }

// Flag word of an internal-iterative-deepening search: the hash move tried
// first, no null move, no killer updates, and a move needed from the result.
constexpr int IidFlags(int hashMove) { return hashMove | FlagHashProbe | FlagNoNull | FlagNoKiller | FlagNeedMove; }

// Scores: being mated at ply p scores -MateValue + p.
constexpr int MateValue = 32760;

template <int Us> int QSearch(int alpha, int beta, int depth, int flags);
template <int Us> int QSearchInCheck(int alpha, int beta, int depth, int flags);
template <int Us> int ZeroWindowSearch(int beta, int depth, int flags);
template <int Us> int ExcludedMoveSearch(int beta, int depth, int excluded);
template <int Us> int ZeroWindowEvasion(int beta, int depth, int flags);
template <int Us> int ExcludedMoveEvasion(int beta, int depth, int excluded);
template <int Us> int PvSearch(int alpha, int beta, int depth, int flags);

// What the child of a search move reads first, prefetched while the move is
// being made: its hash bucket and the evaluation's pawn and material entries
// (always inlined: a call to a function that only prefetches would be dropped).
struct SearchPrefetch {
  [[gnu::always_inline]] static void Keys(const PlyState* parent, const PlyState* child) {
    PrefetchHashBucket(child->key);
    PrefetchEvalEntries(parent, child);
  }
};
extern template void MakeMove<White, SearchPrefetch>(int);
extern template void MakeMove<Black, SearchPrefetch>(int);
extern template void MakeNullMove<SearchPrefetch>();

// Make and null move with the search's prefetches (search/make.cpp).
template <int Us> inline void MakeSearchMove(int move) { MakeMove<Us, SearchPrefetch>(move); }
inline void MakeSearchNullMove() { MakeNullMove<SearchPrefetch>(); }

// Draw by the fifty-move rule (more than 100 reversible plies) or by a
// repetition: the key equals one 4, 6, 8, ... plies back, never further back
// than the last capture or pawn move.
inline bool DrawByRule() {
  const PlyState* st = Current;
  if (st->reversible > 100) return true;
  for (int d = 4; d <= st->reversible && d <= HistoryCount; d += 2)
    if (KeyHistory[HistoryCount - d] == st->key) return true;
  return false;
}

// The move pushes a passed pawn (in the evaluation's passer set) from its own
// sixth or seventh rank.
template <int Us> inline bool PassedPawnPush(int move) {
  const int from = From(move);
  return (Current->passer & Bit(from)) && Board.square[from] == Own<Us>(WhitePawn) &&
         RelativeRank<Us>(from) >= 5;
}

// A quiet move: destination empty and no en-passant or promotion kind.
inline bool IsQuiet(int move) { return Board.square[To(move)] == 0 && !IsEpOrPromotion(move); }

// The own king is attacked (the opponent's attack set of the evaluation block holds it).
template <int Us> inline bool InCheck() {
  return (Current->att[Them<Us>] & Board.bb[Own<Us>(WhiteKing)]) != 0;
}

constexpr int FloorLog2(int n) { return 31 - __builtin_clz(unsigned(n)); }

// Dispatch by the side to move of Current.
inline int QSearch(int alpha, int beta, int depth, int flags) {
  return ForColour(Current->turn, [&]<int Us>() { return QSearch<Us>(alpha, beta, depth, flags); });
}
inline int ZeroWindowSearch(int beta, int depth, int flags) {
  return ForColour(Current->turn, [&]<int Us>() { return ZeroWindowSearch<Us>(beta, depth, flags); });
}
inline int PvSearch(int alpha, int beta, int depth, int flags) {
  return ForColour(Current->turn, [&]<int Us>() { return PvSearch<Us>(alpha, beta, depth, flags); });
}
