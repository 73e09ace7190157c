// Precomputed read-only tables of the board layer: masks, line tables, magic
// sliding attacks (shared between processes), hash keys, the king-pawn-king
// win table, capture ordering scores and piece values.  Filled by InitTables.
#pragma once
#include "core/types.h"

// File[0] is the a-file, Rank[0] the first rank.
inline constexpr u64 File[8] = {0x0101010101010101ULL,      0x0101010101010101ULL << 1,
                                0x0101010101010101ULL << 2, 0x0101010101010101ULL << 3,
                                0x0101010101010101ULL << 4, 0x0101010101010101ULL << 5,
                                0x0101010101010101ULL << 6, 0x0101010101010101ULL << 7};
inline constexpr u64 Rank[8] = {0xffULL,       0xffULL << 8,  0xffULL << 16, 0xffULL << 24,
                                0xffULL << 32, 0xffULL << 40, 0xffULL << 48, 0xffULL << 56};

extern u64 SameFile[64], SameRank[64], SameDiag[64], SameAnti[64];
extern u64 RookLines[64], BishopLines[64], QueenLines[64];
extern u64 BishopMask[64], RookMask[64];
extern u64 KingAtt[64], KingZone[64], KnightAtt[64], KnightPairs[64];
extern u64 PawnAtt[2][64];
extern u64 AdjacentUp[64], AdjacentDown[64];
extern u64 FileUp[64], FileDown[64];
extern u64 CentreDiag[64];
extern u64 Between[64][64];
extern u64 Line[64][64];
extern u64 RanksAbove[8], RanksBelow[8], FilesRight[8], FilesLeft[8], AdjacentFiles[8];
extern u64 FileTriple[3][8];

// Magic sliding attacks: SliderTable lives in the shared mapping "VESK_MAGIC_<pid>".
constexpr int SliderTableEntries = 861184 / 8;
extern u64* SliderTable;
extern u64 BishopMagic[64], RookMagic[64];
extern int BishopShift[64], RookShift[64];
extern int BishopOffset[64], RookOffset[64];

inline u64 BishopAttacks(int s, u64 occ) {
  return SliderTable[BishopOffset[s] + (((occ & BishopMask[s]) * BishopMagic[s]) >> BishopShift[s])];
}
inline u64 RookAttacks(int s, u64 occ) {
  return SliderTable[RookOffset[s] + (((occ & RookMask[s]) * RookMagic[s]) >> RookShift[s])];
}
inline u64 QueenAttacks(int s, u64 occ) { return BishopAttacks(s, occ) | RookAttacks(s, occ); }
u64 SlowBishopAttacks(int s, u64 occ);
u64 SlowRookAttacks(int s, u64 occ);

// Hash keys, from a fixed-seed generator so every process gets the same keys.
extern u64 SideKey;
extern u64 EpKey[8];
extern u64 CastleKey[16];
extern u64 PieceKey[16][64];

// Kpk[side to move][white pawn][white king]: black king squares where white wins.
extern u64 Kpk[2][64][64];

// Castle-rights mask by square (a move from or to it keeps these rights).
extern const u8 CastleMask[64];

// Capture ordering score by [attacker code][victim code], already shifted into
// the score half of a move-list entry.
extern i32 MvvLva[16][16];

// Piece values for exchanges and pruning.
extern const int PieceValue[16];

// Builds every table.  The master builds and fills the shared sliding-attack
// mapping; a child maps the master's.  A mapping failure is reported on
// standard error and ends the process.
void InitTables(bool isMaster, int masterPid);
