// Basic scalar types, squares, piece codes and the 16-bit move word.
#pragma once
#include <cstdint>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;

constexpr int White = 0;
constexpr int Black = 1;

// Squares: a1 = 0 .. h8 = 63.
constexpr int FileOf(int sq) { return sq & 7; }
constexpr int RankOf(int sq) { return sq >> 3; }
constexpr int MakeSquare(int file, int rank) { return rank * 8 + file; }
// A square is light when rank + file is odd (a1 is dark).
constexpr bool IsLight(int sq) { return ((FileOf(sq) + RankOf(sq)) & 1) != 0; }
constexpr u64 Bit(int sq) { return u64(1) << sq; }

// Piece codes: bit 0 is the colour; bishops are split by square colour.
enum PieceCode : int {
  Empty = 0,
  WhitePawn = 2, BlackPawn = 3,
  WhiteKnight = 4, BlackKnight = 5,
  WhiteLight = 6, BlackLight = 7,
  WhiteDark = 8, BlackDark = 9,
  WhiteRook = 10, BlackRook = 11,
  WhiteQueen = 12, BlackQueen = 13,
  WhiteKing = 14, BlackKing = 15,
};

constexpr bool IsPawn(int c) { return c != 0 && c < 4; }
constexpr bool IsKnight(int c) { return c == 4 || c == 5; }
constexpr bool IsBishop(int c) { return c >= 6 && c <= 9; }
constexpr bool IsRook(int c) { return c == 10 || c == 11; }
constexpr bool IsQueen(int c) { return c == 12 || c == 13; }
constexpr bool IsKing(int c) { return c >= 14; }
constexpr bool IsSlider(int c) { return ((0x3fc0 >> c) & 1) != 0; }

// Move word: destination in bits 0..5, origin in 6..11, kind in 12..15.
using Move = u16;

// Move kinds.  A promotion's kind is the white code of the piece it promotes
// to, so the even kinds 4..12 are the promotions and kind + colour is the
// promoted piece.
enum MoveKind : int {
  KindNormal = 0,
  KindCastling = 1,
  KindEnPassant = 2,
  KindPromoKnight = WhiteKnight,
  KindPromoLight = WhiteLight,
  KindPromoDark = WhiteDark,
  KindPromoRook = WhiteRook,
  KindPromoQueen = WhiteQueen,
};
constexpr int KindFlag(int kind) { return kind << 12; }
constexpr int FlagCastling = KindFlag(KindCastling);
constexpr int FlagEP = KindFlag(KindEnPassant);
constexpr int FlagPromoKnight = KindFlag(KindPromoKnight);
constexpr int FlagPromoLight = KindFlag(KindPromoLight);
constexpr int FlagPromoDark = KindFlag(KindPromoDark);
constexpr int FlagPromoRook = KindFlag(KindPromoRook);
constexpr int FlagPromoQueen = KindFlag(KindPromoQueen);
// Kind bits of an en-passant capture or a promotion (kind 2 and above).
constexpr int FlagsEpOrPromotion = 0xe000;

constexpr int To(int m) { return m & 63; }
constexpr int From(int m) { return (m >> 6) & 63; }
constexpr int Kind(int m) { return (m >> 12) & 15; }
constexpr bool IsPromotion(int m) { return Kind(m) >= KindPromoKnight; }
constexpr bool IsEpOrPromotion(int m) { return (m & FlagsEpOrPromotion) != 0; }
constexpr int MakeMoveWord(int from, int to, int flags = 0) { return (from << 6) | to | flags; }
