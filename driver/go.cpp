// The go command: its words read into the search limits, then the search.

#include "core/fen.h"
#include "core/text.h"
#include "driver/commands.h"
#include "parallel/shared.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/root.h"
#include "search/timeman.h"

namespace {

// A letter a..h followed by a digit 1..8.
bool LooksLikeMove(const char* w) { return w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8'; }

}  // namespace

SearchLimitsRecord GoLimits(const char* line) {
  SearchLimitsRecord e;
  GoClock c;

  // Parameters
  Words w{line, {}};
  w.Next();  // go
  bool more = w.Next();
  while (more) {
    if (w.Is("binc")) {
      c.binc = w.Number();
      e.Infinite = false;
    } else if (w.Is("btime")) {
      c.btime = w.Number();
      e.Infinite = false;
    } else if (w.Is("depth")) {
      // Deeper than the ply stack reaches is the same as no depth limit.
      const i64 limit = 2 * i64(w.Number()) + 2;
      e.DepthLimit = limit > 128 ? 128 : i32(limit);
      e.Infinite = true;
    } else if (w.Is("infinite")) {
      e.Infinite = true;
      e.InfiniteGiven = true;
    } else if (w.Is("movestogo")) {
      c.movestogo = w.Number();
      e.Infinite = false;
    } else if (w.Is("winc")) {
      c.winc = w.Number();
      e.Infinite = false;
    } else if (w.Is("wtime")) {
      c.wtime = w.Number();
      e.Infinite = false;
    } else if (w.Is("movetime")) {
      c.movetime = w.Number();
      e.Infinite = false;
      e.MoveTimeGiven = true;
    } else if (w.Is("searchmoves")) {
      if (!e.SearchMovesGiven) e.SearchMoveCount = 0;
      e.SearchMovesGiven = true;
      // The word that ends the list is looked at again as a keyword.
      while ((more = w.Next()) && LooksLikeMove(w.word)) {
        const int move = StringToMove(w.word);
        if (move && e.SearchMoveCount < 256) e.SearchMoves[e.SearchMoveCount++] = Move(move);
      }
      continue;
    } else if (w.Is("ponder")) {
      c.ponder = true;
    } else if (w.Is("nodes")) {
      // At least one node; the search stays untimed unless clock words come too.
      const i32 n = w.Number();
      e.NodeLimit = n > 0 ? n : 1;
    } else if (w.Is("mate")) {
      // 1 to 1000 moves: every mate the search can score is shorter.
      const i32 n = w.Number();
      e.MateLimit = n < 1 ? 1 : n > 1000 ? 1000 : n;
    }
    more = w.Next();
  }
  SetTimeLimits(e, c);
  return e;
}

void GoCommand(const char* line) {
  SearchLimitsRecord limits = GoLimits(line);
  const u32 now = TickCount();
  // A child that has ended since the last search is replaced first.
  StartMissingChildren();
  // Analysis may show several lines; a timed search always plays with one.
  if (!limits.Infinite) SearchOptions.MultiPV = 1;
  RunSearch(limits, now);
}
