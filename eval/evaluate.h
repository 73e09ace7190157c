// The static evaluation; it also keeps the gain statistics of quiet moves
// (Gain, core/ordering.h).
#pragma once
#include <cstdint>

#include "core/board.h"
#include "core/ordering.h"
#include "core/types.h"
#include "eval/material.h"
#include "eval/pawns.h"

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

// Prefetches the pawn-hash and material-table entries that the evaluation of
// the child will read, where the move from the parent changed their keys.
// The material table may not exist yet: its address is formed as an integer.
// Always inlined: a call to a function that only prefetches would be dropped.
[[gnu::always_inline]] inline void PrefetchEvalEntries(const PlyState* parent, const PlyState* child) {
  if (child->pawn_key != parent->pawn_key) __builtin_prefetch(PawnHashSlot(child->pawn_key));
  if (child->material != parent->material && !(child->material & MaterialOverflow))
    __builtin_prefetch(
        reinterpret_cast<const void*>(uintptr_t(MaterialTable) + uintptr_t(u32(child->material)) * 4));
}
