// Shared helpers of the evaluation tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/board.h"
#include "core/fen.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "eval/pieces.h"

// The evaluation of the position on the board with one population-count
// build, forced to do the work; side to move's view.
inline int EvalWith(bool hw) {
  Current->eval_key = 0;
  if (hw)
    EvaluateWith<true>();
  else
    EvaluateWith<false>();
  return Current->score;
}

inline void SetFen(const std::string& fen) {
  const char* error = nullptr;
  ASSERT_TRUE(ReadFen(fen.c_str(), &error)) << fen << ": " << (error ? error : "");
}

// Runs the steps of the evaluation before the passed pawns (attack maps,
// piece terms, bishops) with the given pawn entry, leaving the evaluation
// block as the passed-pawn and threat terms see it.
inline void PrepareTerms(const std::string& fen, EvalInfo& ei, const PawnEntry& pe) {
  SetFen(fen);
  PrepareEval(ei);
  EvalPieces<White, false>(ei);
  Current->xray[Black] = 0;
  EvalPieces<Black, false>(ei);
  EvalBishops<White, false>(ei, pe);
  EvalBishops<Black, false>(ei, pe);
}

inline std::string Packed(i32 p) {
  char text[32];
  snprintf(text, sizeof text, "(%d, %d)", OpeningHalf(p), EndgameHalf(p));
  return text;
}
