// The static evaluation: piece-square sum, piece terms, pawn structure, king
// safety, passed pawns, then material and phase, fifty-move damping, draw
// factors and endgame scaling; finally the gain statistics of quiet moves.
#include "eval/evaluate.h"

#include <algorithm>

#include "eval/endgame.h"
#include "eval/material.h"
#include "eval/pieces.h"

bool HasPopcnt = false;

namespace {

// Material and phase counted directly, for piece counts outside the table.
template <bool Hw> int OutOfRangeScore(i32 s) {
  const BoardState& b = Board;
  const int wmin = Popcount<Hw>(b.bb[WhiteKnight] | b.bb[WhiteLight] | b.bb[WhiteDark]);
  const int bmin = Popcount<Hw>(b.bb[BlackKnight] | b.bb[BlackLight] | b.bb[BlackDark]);
  const int wr = Popcount<Hw>(b.bb[WhiteRook]), br = Popcount<Hw>(b.bb[BlackRook]);
  const int wq = Popcount<Hw>(b.bb[WhiteQueen]), bq = Popcount<Hw>(b.bb[BlackQueen]);
  const int wp = Popcount<Hw>(b.bb[WhitePawn]), bp = Popcount<Hw>(b.bb[BlackPawn]);
  const int ph = std::min(24, wmin + bmin + 2 * (wr + br) + 4 * (wq + bq));
  const i32 t = s + (wmin - bmin) * S(265, 355) + (wp - bp) * S(80, 125) + (wq - bq) * S(800, 1150) +
                (wr - br) * S(405, 610);
  return (EndgameHalf(t) * (24 - ph) + OpeningHalf(t) * ph) / 24;
}

// Sum of the piece-square values and the evaluation terms (packed, White's
// view); fills the evaluation block of Current and leaves its pawn entry in
// PawnSlot.
template <bool Hw> inline i32 TermSum() {
  PlyState* st = Current;
  EvalInfo ei;
  PrepareEval(ei);
  i32 s = st->pst;
  s += EvalPieces<White, Hw>(ei);
  st->xray[Black] = 0;
  s -= EvalPieces<Black, Hw>(ei);

  PawnSlot = PawnHashSlot(st->pawn_key);
  if (PawnSlot->pawn_key != st->pawn_key) EvalPawns<Hw>();
  const PawnEntry& pe = *PawnSlot;
  s += pe.pawn_score;

  s += EvalBishops<White, Hw>(ei, pe);
  s -= EvalBishops<Black, Hw>(ei, pe);
  s += KingAttackValue<White, Hw>(ei, pe) - KingAttackValue<Black, Hw>(ei, pe);
  s += EvalPassers<White, Hw>(ei, pe);
  s += EvalThreats<White, Hw>(ei);
  s -= EvalPassers<Black, Hw>(ei, pe);
  s -= EvalThreats<Black, Hw>(ei);
  return s;
}

// Phase blend with the material entry e, fifty-move damping, draw factors and
// endgame scale: White's score.  detail, when given, receives the values
// between the steps.
template <bool Hw>
[[gnu::always_inline]] inline int CorrectedScore(i32 s, u32 e, const PawnEntry& pe, EvalDetail* detail) {
  const int ph = MaterialPhase(e);
  int score = i16((EndgameHalf(s) * (32 - ph) + OpeningHalf(s) * ph) / 32 + MaterialScore(e));
  // Fifty-move damping; from 114 reversible plies on the factor stays 0
  // instead of turning negative.
  const int reversible = Current->reversible;
  if (reversible > 50) score = score * std::max(0, 114 - reversible) / 64;
  if (detail) detail->damped = score;
  int sc;
  if (score > 0) {
    sc = WhiteScale(e);
    score -= (pe.white_draw * std::min(score, 100)) >> 6;
  } else {
    sc = BlackScale(e);
    score += (pe.black_draw * std::min(-score, 100)) >> 6;
  }
  if (detail) detail->scale = sc;
  EndgameRules<Hw>(score, sc, e, pe);
  if (detail) detail->ruleScale = sc, detail->ruleScore = score;
  return score * sc / 15;
}

}  // namespace

template <bool Hw> void EvaluateWith() {
  PlyState* st = Current;
  if (st->eval_key == st->key) return;
  st->eval_key = st->key;

  const i32 s = TermSum<Hw>();
  int score = st->material & MaterialOverflow
                  ? OutOfRangeScore<Hw>(s)
                  : CorrectedScore<Hw>(s, MaterialTable[st->material], *PawnSlot, nullptr);
  if (st->turn == Black) score = -score;
  st->score = i16(score);

  // Gain of the quiet move that led here, for the side that made it.
  const int move = st->move;
  if (move != 0 && st->capture == 0 && !IsEpOrPromotion(move) && st != StateStack) {
    i16& g = Gain[st->piece & 15][move & 0xfff];
    const int d = -(st->score + (st - 1)->score);
    g = g <= d ? i16(d) : i16(g - 1);
  }
}

template <bool Hw> bool EvaluateDetail(EvalDetail* detail) {
  const i32 s = TermSum<Hw>();
  if (Current->material & MaterialOverflow) return false;
  CorrectedScore<Hw>(s, MaterialTable[Current->material], *PawnSlot, detail);
  return true;
}

template bool EvaluateDetail<true>(EvalDetail*);
template bool EvaluateDetail<false>(EvalDetail*);
template void EvaluateWith<true>();
template void EvaluateWith<false>();
