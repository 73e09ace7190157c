// The static evaluation and the gain statistics of quiet moves.
#pragma once
#include "core/types.h"

// Gain[piece][move & 0xfff]: largest recent evaluation change a quiet move caused.
extern i16 Gain[16][4096];

// The processor has a population count instruction: selects the evaluation
// build (set at start-up).
extern bool HasPopcnt;

// Evaluates the position of Current: fills score and the evaluation block
// (att, patt, passer, xray, threat).  Hw selects the population count build.
template <bool Hw> void EvaluateWith();

inline void Evaluate() {
  if (HasPopcnt)
    EvaluateWith<true>();
  else
    EvaluateWith<false>();
}
