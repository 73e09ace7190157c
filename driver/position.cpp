// The position command: set up a FEN (or the start position) and play the
// game's moves, so that the position after them is the root of the ply stack
// while the key history keeps the whole game for repetition tests.
#include <cstdio>
#include <cstring>

#include "core/attacks.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "driver/commands.h"
#include "eval/evaluate.h"

namespace {

// When the game fills the key history up to what a search may still add, the
// most recent keys move to the front.  Repetition tests look back at most
// `reversible` (< 256) plies, so 512 keys are plenty.
constexpr int KeysKept = 512;
constexpr int KeysLimit = KeyHistorySize - StackSize - 2;

void BoundKeyHistory() {
  if (HistoryCount < KeysLimit) return;
  const int first = HistoryCount - (KeysKept - 1);
  memmove(KeyHistory, KeyHistory + first, KeysKept * sizeof(u64));
  HistoryCount = KeysKept - 1;
}

// A move from the GUI is made only if it cannot break the board: a piece of
// the side to move on the origin, no own piece or king on the destination,
// promotions exactly when a pawn reaches the last rank, castling only with
// its right and an empty path.  After the move the own king must be safe.
bool GameMoveUsable(int move) {
  const int us = Current->turn;
  const int from = From(move), to = To(move);
  const int piece = Board.square[from], target = Board.square[to];
  if (!piece || (piece & 1) != us) return false;
  if (target && ((target & 1) == us || IsKing(target))) return false;
  const bool lastRank = RankOf(to) == (us == White ? 7 : 0);
  if (IsPromotion(move) != (IsPawn(piece) && lastRank)) return false;
  if (Kind(move) == FlagCastling >> 12) {
    const int base = us == White ? 0 : 56;
    const bool kingSide = to == base + 6;
    if (from != base + 4 || (to != base + 6 && to != base + 2)) return false;
    const int right = kingSide ? (us == White ? 1 : 2) : (us == White ? 4 : 8);
    const u64 path = kingSide ? Bit(base + 5) | Bit(base + 6)
                              : Bit(base + 1) | Bit(base + 2) | Bit(base + 3);
    if (!(Current->castle_flags & right) || (Occupied() & path)) return false;
    if (SquareAttacked(base + 4, us ^ 1) || SquareAttacked(kingSide ? base + 5 : base + 3, us ^ 1))
      return false;
  }
  return true;
}

char FenText[65536];

}  // namespace

void PositionCommand(const char* line) {
  const char* fen = strstr(line, "fen ");
  const char* moves = strstr(line, "moves ");
  if (fen) {
    fen += 4;
    size_t length = moves && moves > fen ? size_t(moves - fen) : strlen(fen);
    if (length >= sizeof FenText) length = sizeof FenText - 1;
    memcpy(FenText, fen, length);
    FenText[length] = 0;
    const char* error = nullptr;
    if (!ReadFen(FenText, &error)) {
      printf("info string invalid FEN: %s\n", error);
      fflush(stdout);
      return;
    }
  } else {
    ReadFen(StartFen);
  }
  if (!moves) return;
  for (const char* p = moves + 6;;) {
    while (*p == ' ') p++;
    if (!*p) break;
    const int move = StringToMove(p);
    if (!move || !GameMoveUsable(move)) break;
    const int us = Current->turn;
    Evaluate();
    MakeMove(move);
    if (KingAttacked(us)) {
      UnmakeMove(move);
      break;
    }
    StateStack[0] = *Current;
    Current = StateStack;
    BoundKeyHistory();
    p += 4;
    if (*p && *p != ' ') p++;
  }
}
