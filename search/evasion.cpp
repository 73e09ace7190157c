// Placeholder until the evasion search lands: the quiescence search in check.
#include "search/search.h"

template <int Us> int ZeroWindowEvasion(int beta, int, int) { return QSearchInCheck<Us>(beta - 1, beta, 1, 0); }
template <int Us> int ExcludedMoveEvasion(int beta, int, int) { return QSearchInCheck<Us>(beta - 1, beta, 1, 0); }
template int ZeroWindowEvasion<White>(int, int, int);
template int ZeroWindowEvasion<Black>(int, int, int);
template int ExcludedMoveEvasion<White>(int, int, int);
template int ExcludedMoveEvasion<Black>(int, int, int);
