// Helpers for the evaluation-table tests: FEN loading, colour flipping,
// packed-score halves, the pawn entry of the board in both builds, and the
// evaluation block fields the endgame rules read.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/tables.h"
#include "driver/engine.h"
#include "eval/pawns.h"

namespace evaltest {

inline int Opening(int packed) { return i16(packed & 0xffff); }
inline int Endgame(int packed) { return (packed >> 16) + ((packed >> 15) & 1); }

inline bool LoadFen(const std::string& fen) {
  const char* error = nullptr;
  const bool ok = ReadFen(fen.c_str(), &error);
  EXPECT_TRUE(ok) << fen << ": " << (error ? error : "");
  return ok;
}

// Board mirrored top to bottom, colours exchanged (side to move, castling
// rights and en-passant square too).
inline std::string FlipFen(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, castle, ep, rest;
  in >> placement >> side >> castle >> ep;
  std::getline(in, rest);
  std::vector<std::string> ranks;
  std::string rank;
  for (char ch : placement) {
    if (ch == '/') {
      ranks.push_back(rank);
      rank.clear();
    } else {
      rank += char(isupper(ch) ? tolower(ch) : toupper(ch));
    }
  }
  ranks.push_back(rank);
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) out += ranks[i] + (i ? "/" : "");
  out += side == "w" ? " b " : " w ";
  std::string c;
  for (char want : std::string("KQkq"))
    for (char have : castle)
      if (have == (isupper(want) ? tolower(want) : toupper(want))) c += want;
  out += (c.empty() ? "-" : c) + " ";
  if (ep.size() == 2) ep[1] = char('1' + ('8' - ep[1]));
  return out + ep + rest;
}

// The pawn entry of the position on the board, computed with the software
// count and (when the processor has it) the hardware count, which must agree.
inline PawnEntry PawnsOfBoard() {
  PawnEntry soft{}, hard{};
  PawnSlot = &soft;
  EvalPawns<false>();
  if (EngineState.HasPopcnt) {
    PawnSlot = &hard;
    EvalPawns<true>();
    EXPECT_EQ(soft.pawn_key, hard.pawn_key);
    EXPECT_EQ(soft.pawn_score, hard.pawn_score);
    EXPECT_EQ(soft.white_shelter, hard.white_shelter);
    EXPECT_EQ(soft.black_shelter, hard.black_shelter);
    EXPECT_EQ(soft.white_draw, hard.white_draw);
    EXPECT_EQ(soft.black_draw, hard.black_draw);
    EXPECT_EQ(soft.white_passers, hard.white_passers);
    EXPECT_EQ(soft.black_passers, hard.black_passers);
  }
  PawnSlot = PawnHashSlot(Current->pawn_key);
  return soft;
}

inline PawnEntry PawnsOf(const std::string& fen) {
  if (!LoadFen(fen)) return PawnEntry{};
  return PawnsOfBoard();
}

// Attack set of the piece of code c on square s with the board's occupancy.
inline u64 PieceAttacks(int c, int s) {
  const u64 occ = Occupied();
  if (IsPawn(c)) return PawnAtt[c & 1][s];
  if (IsKnight(c)) return KnightAtt[s];
  if (IsBishop(c)) return BishopAttacks(s, occ);
  if (IsRook(c)) return RookAttacks(s, occ);
  if (IsQueen(c)) return QueenAttacks(s, occ);
  return KingAtt[s];
}

// Fills att, patt and passer of Current as the evaluation does: every square
// attacked by each side, the pawn attacks, and for each passer file of the
// pawn entry the frontmost pawn of that colour.
inline void FillEvalBlock(const PawnEntry& pawns) {
  for (int colour = 0; colour < 2; colour++) Current->att[colour] = Current->patt[colour] = 0;
  for (int s = 0; s < 64; s++) {
    const int c = Board.square[s];
    if (!c) continue;
    Current->att[c & 1] |= PieceAttacks(c, s);
    if (IsPawn(c)) Current->patt[c & 1] |= PawnAtt[c & 1][s];
  }
  Current->passer = 0;
  for (int f = 0; f < 8; f++) {
    const u64 w = Board.bb[WhitePawn] & File[f], b = Board.bb[BlackPawn] & File[f];
    if ((pawns.white_passers >> f & 1) && w) Current->passer |= Bit(Msb(w));
    if ((pawns.black_passers >> f & 1) && b) Current->passer |= Bit(Lsb(b));
  }
}

// FEN lines (first six fields) of a file in the test data folder.
inline std::vector<std::string> DataFens(const char* name) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VESK_DATA) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string field, fen;
    for (int i = 0; i < 6 && words >> field; i++) fen += (i ? " " : "") + field;
    if (!fen.empty()) fens.push_back(fen);
  }
  return fens;
}

}  // namespace evaltest
