// Mirror helpers: each rule is written once in White's terms and read for
// Black through these, and one dispatcher picks the side's template at run
// time.  "Ahead" is towards the enemy's first rank.
#pragma once
#include "core/bits.h"
#include "core/tables.h"
#include "core/types.h"

template <int Us> constexpr int Them = Us ^ 1;
template <int Us> constexpr int Own(int whiteCode) { return whiteCode + Us; }

// One step forward; a rank, a square and a rank mask given in White's terms
// (e1 -> e8 for Black).
template <int Us> constexpr int Forward = Us == White ? 8 : -8;
template <int Us> constexpr int RelativeRank(int sq) { return Us == White ? RankOf(sq) : 7 - RankOf(sq); }
template <int Us> constexpr int RelativeSquare(int whiteSquare) { return Us == White ? whiteSquare : whiteSquare ^ 56; }
template <int Us> constexpr u64 RelativeRankMask(int r) { return Rank[Us == White ? r : 7 - r]; }

// A set of squares seen from the side: the board flipped top to bottom for
// Black, and the first and last square of a non-empty set in the side's
// square order (rank by rank from its first rank, files a to h in a rank).
template <int Us> inline u64 SideView(u64 whiteSideMask) {
  return Us == White ? whiteSideMask : __builtin_bswap64(whiteSideMask);
}
template <int Us> inline int FirstInSideOrder(u64 b) { return Us == White ? Lsb(b) : Lsb(__builtin_bswap64(b)) ^ 56; }
template <int Us> inline int LastInSideOrder(u64 b) { return Us == White ? Msb(b) : Msb(__builtin_bswap64(b)) ^ 56; }

// Of a non-empty set, the square nearest to the side's first rank and the
// one furthest from it (on one file: the nearest ahead of a square behind
// them all, and the nearest behind a square ahead of them all).
template <int Us> inline int Rearmost(u64 b) { return Us == White ? Lsb(b) : Msb(b); }
template <int Us> inline int Foremost(u64 b) { return Us == White ? Msb(b) : Lsb(b); }

// Squares of the file ahead of and behind sq; of the adjacent files ahead
// of and behind sq (its own rank included).
template <int Us> inline u64 FileAhead(int sq) { return Us == White ? FileUp[sq] : FileDown[sq]; }
template <int Us> inline u64 FileBehind(int sq) { return Us == White ? FileDown[sq] : FileUp[sq]; }
template <int Us> inline u64 AdjacentAhead(int sq) { return Us == White ? AdjacentUp[sq] : AdjacentDown[sq]; }
template <int Us> inline u64 AdjacentBehind(int sq) { return Us == White ? AdjacentDown[sq] : AdjacentUp[sq]; }

// The ranks strictly ahead of and behind the absolute rank index r, and the
// ranks from r on ahead (r included).
template <int Us> inline u64 RanksAhead(int r) { return Us == White ? RanksAbove[r] : RanksBelow[r]; }
template <int Us> inline u64 RanksBehind(int r) { return Us == White ? RanksBelow[r] : RanksAbove[r]; }
template <int Us> inline u64 RanksFrom(int r) { return RanksAhead<Us>(r) | Rank[r]; }

// Pawn sets moved one step forward, and one step forward-diagonal towards
// the h-file side (East) or the a-file side (West) with the origin's step.
template <int Us> constexpr u64 PushUp(u64 b) { return Us == White ? b << 8 : b >> 8; }
template <int Us> constexpr u64 EastCaptures(u64 b) { return Us == White ? (b & ~File[7]) << 9 : (b & ~File[7]) >> 7; }
template <int Us> constexpr u64 WestCaptures(u64 b) { return Us == White ? (b & ~File[0]) << 7 : (b & ~File[0]) >> 9; }
template <int Us> constexpr int EastStep = Us == White ? 9 : -7;
template <int Us> constexpr int WestStep = Us == White ? 7 : -9;
// Squares attacked by the side's pawns.
template <int Us> constexpr u64 PawnAttacks(u64 pawns) { return WestCaptures<Us>(pawns) | EastCaptures<Us>(pawns); }

// f.template operator()<White>() or <Black>() by colour: the one place where
// a side known only at run time picks the side's template, as in
// ForColour(Current->turn, [&]<int Us>() { return NextMove<Us>(); }).
template <typename F> inline decltype(auto) ForColour(int colour, F&& f) {
  if (colour == White) return f.template operator()<White>();
  return f.template operator()<Black>();
}
