// The go command, the time check and the input poll that runs the command
// loop from inside a search.
#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "driver/engine.h"
#include "driver/go.h"
#include "driver/search.h"
#include "driver/uci.h"
#include "parallel/shared.h"
#include "parallel/split.h"
#include "platform/platform.h"

i64 LastPollNodes;

namespace {

// ClockBank and IncrementBank before the first go after a new game.
constexpr i32 BankUnset = 0x1FFFFFFF;

// Space-separated words of a line, each copied into a bounded buffer (a
// longer word is cut short there, so it never equals a keyword).
struct Words {
  const char* p;
  char word[32];

  bool Next() {
    while (*p == ' ') p++;
    if (!*p) return false;
    size_t n = 0;
    for (; *p && *p != ' '; p++)
      if (n < sizeof word - 1) word[n++] = *p;
    word[n] = 0;
    return true;
  }
  bool Is(const char* keyword) const { return strcmp(word, keyword) == 0; }
  // The decimal number in the next word; 0 when there is none.
  i32 Number() { return Next() ? ParseDecimal(word) : 0; }
};

// A letter a..h followed by a digit 1..8.
bool LooksLikeMove(const char* w) { return w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8'; }

i32 ClampToInt(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }

[[noreturn]] void Abandon() {
  EngineState.Stop = true;
  throw SearchAbort{};
}

}  // namespace

void SetGoLimits(const char* line) {
  EngineStateRecord& e = EngineState;
  // Reset
  e.Infinite = true;
  e.MoveTimeGiven = false;
  e.SearchMovesGiven = false;
  e.SearchMoveCount = 0;
  e.SoftLimit = 0;
  e.HardLimit = 0;
  e.Stop = false;
  e.DepthLimit = 128;
  i64 wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
  bool ponder = false;

  // Parameters
  Words w{line, {}};
  w.Next();  // go
  bool more = w.Next();
  while (more) {
    if (w.Is("binc")) {
      binc = w.Number();
      e.Infinite = false;
    } else if (w.Is("btime")) {
      btime = w.Number();
      e.Infinite = false;
    } else if (w.Is("depth")) {
      // Deeper than the ply stack reaches is the same as no depth limit.
      const i64 limit = 2 * i64(w.Number()) + 2;
      e.DepthLimit = limit > 128 ? 128 : i32(limit);
      e.Infinite = true;
    } else if (w.Is("infinite")) {
      e.Infinite = true;
    } else if (w.Is("movestogo")) {
      movestogo = w.Number();
      e.Infinite = false;
    } else if (w.Is("winc")) {
      winc = w.Number();
      e.Infinite = false;
    } else if (w.Is("wtime")) {
      wtime = w.Number();
      e.Infinite = false;
    } else if (w.Is("movetime")) {
      movetime = w.Number();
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
      ponder = true;
    }
    more = w.Next();
  }
  // Pondering: untimed until ponderhit, which switches to the limits below.
  if (ponder) e.Infinite = true;

  // Own clock
  i64 time = Current->turn == Black ? btime : wtime;
  i64 inc = Current->turn == Black ? binc : winc;

  // CPUTime bookkeeping
  if (e.ClockBank == BankUnset) {
    e.ClockBank = ClampToInt(time / 10);
    e.IncrementBank = ClampToInt(inc / 10);
  }
  if (e.CPUTimeOption) {
    time = e.ClockBank;
    inc = e.IncrementBank;
  }

  if (movestogo != 0) movestogo = movestogo - 1 > 1 ? movestogo - 1 : 1;

  // Reserve
  const i64 reserve = time / 2 < 1000 ? time / 2 : 1000;
  time = time - reserve > 0 ? time - reserve : 0;

  i64 n = movestogo != 0 ? movestogo : 29;
  if (n > 29) n = 29;

  e.HardLimit = ClampToInt(time / 3);
  const i64 share = (n * inc + time) / n;
  i64 soft = time < share ? time : share;
  if (e.PonderOption) soft = soft * 120 / 100;
  e.SoftLimit = ClampToInt(soft);

  if (e.MoveTimeGiven) {
    e.HardLimit = ClampToInt(movetime);
    e.SoftLimit = ClampToInt(movetime * 100);
  }
}

void GoCommand(const char* line) {
  EngineStateRecord& e = EngineState;
  SetGoLimits(line);
  const u32 now = TickCount();
  e.Searching = true;
  e.StartTick = now;
  e.LastFlushTick = now;
  // A child that has ended since the last search is replaced first.
  StartMissingChildren();
  SetSearchActive(true);
  // Analysis may show several lines; a timed search always plays with one.
  if (!e.Infinite) e.MultiPV = 1;
  IterativeDeepening();
  // The driver clears it on every way out; no later go may be refused.
  e.Searching = false;
}

bool TimeCheck(int elapsed, bool hardOnly) {
  const EngineStateRecord& e = EngineState;
  const i64 t = elapsed;
  const i64 soft = e.SoftLimit;
  if (e.Infinite) return false;
  if (elapsed > e.HardLimit) return true;
  if (hardOnly) return false;
  // The next iteration would not finish in time.
  if (2 * t > e.HardLimit && !e.MoveTimeGiven) return true;
  if (e.ScoreDropped) return false;
  if (elapsed > e.SoftLimit) return true;
  if (e.BestMoveChanged || e.FirstMoveFailedLow) return false;
  if (100 * t > 70 * soft) return true;
  if (!e.BestMoveStable) return false;
  if (100 * t > 60 * soft) return true;
  if (e.SingularLevel < 1) return false;
  if (100 * t > 30 * soft) return true;
  if (e.SingularLevel < 2) return false;
  return 100 * t > 20 * soft;
}

void InputPoll(bool hardOnly) {
  EngineStateRecord& e = EngineState;
  if (e.Stop) Abandon();
  // Commands that are waiting act now (stop, ponderhit, isready, ...).
  while (InputWaiting()) {
    ReadCommand();
    if (e.Stop) Abandon();
  }
  const u32 now = TickCount();
  const int elapsed = int(u32(now - u32(e.StartTick)));
  // The latest current-move line, after five seconds, at most once a second.
  if (e.Verbose && elapsed > 5000 && int(u32(now - u32(e.LastFlushTick))) > 1000) {
    e.LastFlushTick = now;
    if (e.PendingText[0]) {
      fputs(e.PendingText, stdout);
      e.PendingText[0] = 0;
      fflush(stdout);
    }
  }
  if (TimeCheck(elapsed, hardOnly)) Abandon();
}
