// Quiet-move statistics: the updates of the History table (core/ordering.h)
// and of the killers at cutoffs.
#pragma once
#include "core/ordering.h"
#include "core/types.h"

// Adds to a history entry (0x101: a try and a cutoff, 1: a try), first
// halving both counters when the tries byte is full.
inline u16 Bump(u16 entry, int add) {
  if ((entry & 0xff) == 0xff) entry = (entry >> 1) & 0x7f7f;
  return u16(entry + add);
}

// What a new game starts from: no gains, every History entry one try, and
// the state records of every ply but the root cleared (no killers).  The
// master at each new game, a child at its first search of each; a child
// leaves the history, which it shares with the master, to the master.
void ClearMoveStatistics();

// Called at a cutoff by the quiet move m (destination empty, no en passant
// or promotion), with the position as before m was made.  Updates the
// killers of Current unless noKiller, bumps m's history entry and, when the
// picker is in its quiet stage, m is not the hash move and the node is not a
// split-point owner, gives a try to every quiet move taken before m.
void UpdateQuietCutoff(int m, int hashMove, bool noKiller, bool splitOwner);
