// Placeholder until iterative deepening and the root search land.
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

// Until the search exists the driver answers at once with the first legal
// move the move picker offers (none when mated or stalemated), so that an
// interface waiting for its bestmove never hangs.
void IterativeDeepening() {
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

bool RootHasSingleMove() { return false; }
