// Quiet-move statistics: the History table and the killer updates at cutoffs.
#pragma once
#include "core/types.h"

// History[piece][to]: low byte tries, high byte cutoffs; never 0 in the low byte.
extern u16 History[16][64];

// Ordering score of a history entry: 256 * cutoffs / tries.
inline int HistoryScore(u16 h) { return (h & 0xff00) / (h & 0xff); }

// Every entry to 1 (one try, no cutoff); the new-game reset calls it.
void ClearHistory();

// Adds to a history entry (0x101: a try and a cutoff, 1: a try), first
// halving both counters when the tries byte is full.
inline u16 Bump(u16 entry, int add) {
  if ((entry & 0xff) == 0xff) entry = (entry >> 1) & 0x7f7f;
  return u16(entry + add);
}

// Called at a cutoff by the quiet move m (destination empty, no en passant
// or promotion), with the position as before m was made.  Updates the
// killers of Current unless noKiller, bumps m's history entry and, when the
// picker is in its quiet stage, m is not the hash move and the node is not a
// split-point owner, gives a try to every quiet move taken before m.
void UpdateQuietCutoff(int m, int hashMove, bool noKiller, bool splitOwner);
