// Placeholder until make move lands.
#include "core/makemove.h"

template <int Us> void MakeMove(int) {}
template <int Us> void UnmakeMove(int) {}
template void MakeMove<White>(int);
template void MakeMove<Black>(int);
template void UnmakeMove<White>(int);
template void UnmakeMove<Black>(int);
void MakeNullMove() {}
