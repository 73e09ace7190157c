// FEN text to and from the board, position set-up, and UCI move text.
#pragma once
#include <cstddef>

#include "core/types.h"

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets up the position of a FEN string (board, root state, Current, key
// history).  Reading stops after the fields it uses (and at a word "moves").
// A FEN that is not a usable position is rejected: the position stays as it
// was, the result is false and *error (when given) points to a short reason.
bool ReadFen(const char* text, const char** error = nullptr);

// Derives keys, bitboards, material, piece-square sum and slider attacks of the
// root state from square[] and the root's turn, castle_flags and ep_square.
void SetupPosition();

// The position of Current as FEN (6 fields) into out; returns out.
char* WriteFen(char* out, size_t cap);

// Move text: 4 characters plus a promotion letter; out needs 6 bytes.
void MoveToString(int move, char* out);
// Reads 4 characters and an optional promotion letter in the current position.
int StringToMove(const char* text);
