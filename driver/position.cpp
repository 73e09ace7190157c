// The position command: set up a FEN (or the start position) and play the
// game's moves, so that the position after them is the root of the ply stack
// while the key history keeps the whole game for repetition tests.
#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "core/text.h"
#include "driver/commands.h"
#include "eval/evaluate.h"
#include "search/hash.h"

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

// The text of one move of the list, bounded, for the message.
void ReportIllegal(const char* p) {
  int n = 0;
  while (p[n] && p[n] != ' ' && p[n] != '\n' && p[n] != '\r' && n < 16) n++;
  printf("info string illegal move: %.*s\n", n, p);
  fflush(stdout);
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
    if (!ReadFenForSearch(FenText, &error)) {
      printf("info string invalid FEN: %s\n", error);
      fflush(stdout);
      return;
    }
  } else {
    ReadFenForSearch(StartFen);
  }
  if (!moves) return;
  for (const char* p = moves + 6;;) {
    p = SkipSpaces(p);
    if (!*p) break;
    // A move is checked before it is made; at the first one that cannot be
    // played the rest of the list is dropped.
    const int move = StringToMove(p);
    if (!move || !IsLegalGameMove(move)) {
      ReportIllegal(p);
      break;
    }
    Evaluate();
    MakeMove(move);
    StateStack[0] = *Current;
    Current = StateStack;
    BoundKeyHistory();
    p += 4;
    if (*p && *p != ' ') p++;
  }
}
