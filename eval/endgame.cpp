// Placeholder until the endgame rules land.
#include "eval/endgame.h"

template <bool Hw> void EndgameRules(int&, int&, u32, const PawnEntry&) {}
template void EndgameRules<true>(int&, int&, u32, const PawnEntry&);
template void EndgameRules<false>(int&, int&, u32, const PawnEntry&);
