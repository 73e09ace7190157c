// The board, the per-ply state stack, the key history and the node counter:
// the process-global position that every search routine works on.
#pragma once
#include <cstddef>
#include "core/mirror.h"
#include "core/types.h"

// bb[0]/bb[1]: all white/black pieces; bb[c] for c = 2..15: squares holding code c.
struct BoardState {
  u64 bb[16];
  u8 square[64];
};

// One record per ply of the current line.  The first 512 bytes are the slider
// attack sets; the record is 1600 bytes (other processes copy it whole).
struct PlyState {
  u64 slider_att[64];  // attacks of the bishop, rook or queen on each square
  u64 key;             // position key (low half verifies, high half picks the bucket)
  u64 pawn_key;        // pawns, kings and castle rights
  u64 eval_key;        // key the evaluation block was filled for; 0 forces a refill
  u64 att[2];          // squares attacked by white, by black
  u64 patt[2];         // squares attacked by white pawns, by black pawns
  u64 passer;          // passed pawns of both colours
  u64 xray[2];         // lone pieces between a white (black) slider and the enemy king
  u64 threat;          // pieces attacked by cheaper enemies or attacked and undefended
  u64 target;          // target squares for the generators
  u8 turn;             // side to move: 0 white, 1 black
  u8 capture;          // piece captured by the move that led here (0 for en passant)
  u8 castle_flags;     // bit 0 WK, bit 1 BK, bit 2 WQ, bit 3 BQ
  u8 reversible;       // plies since the last capture or pawn move
  u8 ep_square;        // en-passant target square, 0 when none
  u8 search_flags;     // bit 0: quiet moves in generation order
  u8 piece;            // code of the piece that moved here
  u8 stage;            // move picker stage
  i16 score;           // static evaluation, side to move's view
  u16 move;            // move that led here
  u16 killer[2];
  i32 best;
  i32 material;        // material index; bit 30 = out of the table's range
  i32 pst;             // packed piece-square sum
  i32 margin;          // gain threshold of the gain-move generator
  i32* bad_start;      // start of the bad-capture / quiet region of moves
  i32* current;        // next entry to pick
  i32 moves[230];      // move list: (score << 16) | move, terminated by 0
  u8 reserved[24];
};
static_assert(offsetof(PlyState, key) == 512, "slider_att must fill the first 512 bytes");
static_assert(sizeof(PlyState) == 1600, "PlyState is 1600 bytes");

constexpr int MaterialOverflow = 0x40000000;  // bit 30 of PlyState::material

constexpr int StackSize = 128;
constexpr int KeyHistorySize = 2048;

extern BoardState Board;                   // the position being searched
extern PlyState StateStack[StackSize];     // element 0 is the root
extern PlyState* Current;                  // state of the position on Board
extern u64 KeyHistory[KeyHistorySize];     // keys of the game and the line, for repetitions
extern i32 HistoryCount;                   // index of the current key in KeyHistory
extern u64 Nodes;                          // make and null moves made by this process

// Material index weight by piece code (kings and colour codes weigh 0).
extern const i32 MaterialWeight[16];

inline int Ply() { return int(Current - StateStack); }
inline u64 Occupied() { return Board.bb[0] | Board.bb[1]; }
inline int KingSquare(int colour) { return __builtin_ctzll(Board.bb[WhiteKing + colour]); }
