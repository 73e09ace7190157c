// Placeholder until the zero-window search lands: the quiescence search.
#include "search/search.h"

template <int Us> int ZeroWindowSearch(int beta, int, int) { return QSearch<Us>(beta - 1, beta, 1, 0); }
template <int Us> int ExcludedMoveSearch(int beta, int, int) { return QSearch<Us>(beta - 1, beta, 1, 0); }
template int ZeroWindowSearch<White>(int, int, int);
template int ZeroWindowSearch<Black>(int, int, int);
template int ExcludedMoveSearch<White>(int, int, int);
template int ExcludedMoveSearch<Black>(int, int, int);
