#include "search/history.h"

#include <cstring>

#include "core/board.h"
#include "core/picker.h"
#include "core/types.h"
#include "parallel/process.h"

void ClearMoveStatistics() {
  memset(Gain, 0, sizeof Gain);
  // The history is the one the processes share: the master clears it.
  if (!ProcessRole.IsChild) ClearHistory();
  memset(static_cast<void*>(&StateStack[1]), 0, sizeof(PlyState) * (StackSize - 1));
}

void UpdateQuietCutoff(int m, int hashMove, bool noKiller, bool splitOwner) {
  PlyState* st = Current;
  m &= 0xffff;
  if (m != st->killer[0] && !noKiller) {
    st->killer[1] = st->killer[0];
    st->killer[0] = u16(m);
  }
  u16& h = History[Board.square[From(m)]][To(m)];
  h = Bump(h, 0x101);
  // The quiet moves taken before m lie from bad_start up to m's entry, the
  // one just before current.
  if (splitOwner || m == hashMove || st->stage != StageQuiets) return;
  for (i32* e = st->bad_start; e < st->current - 1; e++) {
    int q = *e & 0xffff;
    u16& t = History[Board.square[From(q)]][To(q)];
    t = Bump(t, 1);
  }
}
