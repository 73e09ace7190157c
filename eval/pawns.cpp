// Placeholder until the pawn terms land.
#include "eval/pawns.h"

PawnEntry PawnHash[PawnHashSize];
PawnEntry* PawnSlot = PawnHash;

template <bool Hw> void EvalPawns() {}
template void EvalPawns<true>();
template void EvalPawns<false>();
