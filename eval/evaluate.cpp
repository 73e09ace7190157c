// Placeholder until the evaluation lands.
#include "eval/evaluate.h"

i16 Gain[16][4096];

template <bool Hw> void EvaluateWith() {}
template void EvaluateWith<true>();
template void EvaluateWith<false>();
