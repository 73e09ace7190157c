// Placeholder until the quiescence search lands: the static evaluation.
#include "eval/evaluate.h"
#include "search/search.h"

template <int Us> int QSearch(int, int, int, int) {
  Evaluate();
  return Current->score;
}
template <int Us> int QSearchInCheck(int, int, int, int) {
  Evaluate();
  return Current->score;
}
template int QSearch<White>(int, int, int, int);
template int QSearch<Black>(int, int, int, int);
template int QSearchInCheck<White>(int, int, int, int);
template int QSearchInCheck<Black>(int, int, int, int);
