// Piece terms of the evaluation: mobility, pressure, lone pieces on lines to
// the king, rook files and ranks, outposts, bishops and pawn colours,
// threatened pieces, king-attack tallies and the passed-pawn terms that
// depend on pieces.  Every term is one template over the colour, written in
// White's terms; a term returns its packed value from its own side's view
// (the driver adds White's and subtracts Black's).
#pragma once
#include "core/bits.h"
#include "core/board.h"
#include "core/mirror.h"
#include "core/tables.h"
#include "eval/pawns.h"

// Packed score: endgame * 65536 + opening.
constexpr i32 S(int o, int e) { return e * 65536 + o; }
inline int OpeningHalf(i32 p) { return i16(u16(u32(p) & 0xffff)); }
inline int EndgameHalf(i32 p) { return (p >> 16) + ((p >> 15) & 1); }

constexpr u64 LightSquares = 0x55aa55aa55aa55aaULL;
constexpr u64 DarkSquares = ~LightSquares;

// King-attack tally: attackers in the low byte, weights from bit 16.
constexpr u32 Tally(int weight) { return (u32(weight) << 16) | 1; }
constexpr u32 QueenTally = Tally(40), RookTally = Tally(25), BishopTally = Tally(15),
              KnightTally = Tally(15), PawnTally = Tally(0);
extern const int KingAttackScale[16];

// Per-evaluation facts shared by the terms; indexed by colour.
struct EvalInfo {
  u64 occ;
  int king[2];
  u64 kingNear[2];  // squares next to each king
  u32 tally[2];     // each side's attack on the enemy king
  // By the side whose pieces use them: squares not attacked by enemy pawns
  // and not own (q), not attacked by enemy pawns and not an own pawn (r),
  // q plus every enemy piece other than a pawn (m).
  u64 qArea[2], rArea[2], mArea[2];
};

// Outpost zone: files b-g on the own ranks 4, 5 and 6.
template <int Us> constexpr u64 OutpostZone = Us == White ? 0x00007e7e7e000000ULL : 0x0000007e7e7e0000ULL;

// Step 2 of the evaluation: pawn and king attack maps, the evaluation block
// reset, pawn threats, the pawns' share of the king-attack tallies and the areas.
void PrepareEval(EvalInfo& ei);

// Blocked pawns, a loose enemy pawn at the own king, queens, rooks, knights.
template <int Us, bool Hw> i32 EvalPieces(EvalInfo& ei);
// Bishops, after the pawn entry is known.
template <int Us, bool Hw> i32 EvalBishops(EvalInfo& ei, const PawnEntry& pe);
// Us's attack on the enemy king with the enemy king's shelter (opening only).
template <int Us, bool Hw> int KingAttackValue(const EvalInfo& ei, const PawnEntry& pe);
// Passed pawns of Us (fills passer); needs the complete attack maps.
template <int Us, bool Hw> i32 EvalPassers(const EvalInfo& ei, const PawnEntry& pe);
// Threatened pieces of Us and a rook or queen of Us on the enemy king's file.
template <int Us, bool Hw> i32 EvalThreats(const EvalInfo& ei);

// Single terms, exposed for tests.
// A lone piece between Us's slider (of code sliderCode) on q and the enemy king.
template <int Us> i32 LonePiece(int sliderCode, int q, const EvalInfo& ei);
template <int Us> i32 RookFile(int q, const EvalInfo& ei);
template <int Us> i32 RookOutpost(int q, u64 a, const EvalInfo& ei);
template <int Us> i32 RookRanks(int q, u64 a, const EvalInfo& ei);
template <int Us> i32 QueenSeventh(int q, u64 a, const EvalInfo& ei);
template <int Us> i32 KnightOutpost(int q, u64 a, const EvalInfo& ei);
template <int Us> i32 BishopOutpost(int q, u64 a, const EvalInfo& ei);
// The passed pawn of Us on file (the pawn entry marks the file).
template <int Us> i32 PassedPawn(int file, const EvalInfo& ei);

// Intermediate values of the final corrections of an evaluation that used the
// material table, for tests that need to know which branch they took.
struct EvalDetail {
  int damped;      // White's score after the fifty-move damping
  int scale;       // scale taken from the material entry
  int ruleScale;   // scale after the endgame rules
  int ruleScore;   // score after the endgame rules
};
// The evaluation of Current up to its final corrections, recording their
// intermediate values; false (detail untouched) when the material is outside
// the table.  Writes the evaluation block as the evaluation does, but neither
// the score nor the gain statistics.
template <bool Hw> bool EvaluateDetail(EvalDetail* detail);
