// Stand-ins for the go command, the time check, the result lines, the EPD
// test and the child's idle loop.  The real ones come with the search and the
// parallel search.
#include <cstdio>

#include "core/attacks.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "driver/search.h"
#include "eval/evaluate.h"
#include "platform/platform.h"

// Comes with the search.  Until then go answers at once with the first legal
// move the move picker offers (none when mated or stalemated), so that an
// interface waiting for its bestmove never hangs.
void GoCommand(const char*) {
  EngineStateRecord& e = EngineState;
  e.Stop = false;
  e.StartTick = TickCount();
  e.BestMove = 0;
  e.BestScore = 0;
  Nodes = 0;
  Evaluate();
  PlyState* st = Current;
  const int us = st->turn;
  st->stage = (st->att[us ^ 1] & Board.bb[WhiteKing + us]) ? 8 : 0;
  st->killer[0] = st->killer[1] = 0;
  st->search_flags = 0;
  while (const int m = NextMove()) {
    if (!PassesLegalityFilter(m)) continue;
    MakeMove(m);
    const bool legal = !KingAttacked(us);
    UnmakeMove(m);
    if (legal) {
      e.BestMove = Move(m);
      e.BestScore = st->score;
      break;
    }
  }
  ReportBestMove();
}

// Comes with the search.
bool TimeCheck(int, bool) { return false; }

// Comes with the search (the root move list).
bool RootHasSingleMove() { return false; }

// Comes with the search output: the ponder move is still missing.
void ReportBestMove() {
  EngineStateRecord& e = EngineState;
  i64 used = i64(u32(TickCount() - u32(e.StartTick)));
  i64 bank = i64(e.ClockBank) + e.IncrementBank - used;
  e.ClockBank = i32(bank > e.IncrementBank ? bank : e.IncrementBank);
  if (!e.Verbose) return;
  printf("info nodes %lld score cp %d\n", (long long)Nodes, e.BestScore);
  if (e.BestMove != 0) {
    char text[8];
    MoveToString(e.BestMove, text);
    printf("bestmove %s\n", text);
  }
  fflush(stdout);
}

// Comes with the search.
void RunEpdTest(int, FILE* file) { fclose(file); }

// Comes with the parallel search: until then a child only waits for its
// master to end.
void IdleLoop() {
  SleepMs(1);
  if (!ProcessAlive(EngineState.MasterPid)) ExitProcess(0);
}
