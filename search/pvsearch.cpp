// Placeholder until the PV search lands: the quiescence search.
#include "search/search.h"

template <int Us> int PvSearch(int alpha, int beta, int, int) { return QSearch<Us>(alpha, beta, 1, 0); }
template int PvSearch<White>(int, int, int, int);
template int PvSearch<Black>(int, int, int, int);
