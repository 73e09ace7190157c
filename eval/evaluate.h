// The static evaluation; it also keeps the gain statistics of quiet moves
// (Gain, core/ordering.h).
#pragma once
#include "core/ordering.h"
#include "core/types.h"
#include "driver/engine.h"

// Evaluates the position of Current: fills score and the evaluation block
// (att, patt, passer, xray, threat).  Hw selects the population count build.
template <bool Hw> void EvaluateWith();

inline void Evaluate() {
  if (EngineState.HasPopcnt)
    EvaluateWith<true>();
  else
    EvaluateWith<false>();
}
