// The mate check: a full-width search over the search's move set that scores
// only mates, 0 for every other end of a line.
#include "search/mate.h"

#include "core/board.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/search.h"

namespace {

i64 MateNodes;
i64 MateBudget;
bool MateBudgetSpent;

// The picker of the node at Current from its first stage, as the search
// starts it (the evaluation fills the attack maps it reads).
template <int Us> bool StartMateNode() {
  Evaluate();
  PlyState* st = Current;
  const bool inCheck = InCheck<Us>();
  st->stage = inCheck ? StageGenEvasions : StageGenCaptures;
  st->killer[0] = st->killer[1] = 0;
  st->search_flags = 0;
  return inCheck;
}

// Fail-soft alpha-beta over every legal move: a checkmate at ply p scores
// -MateValue + p, stalemate and the horizon 0.
template <int Us> int MateSearch(int alpha, int beta, int depth) {
  const int ply = Ply();
  if (++MateNodes > MateBudget) MateBudgetSpent = true;
  if (MateBudgetSpent) return 0;
  // No mate here can beat one found nearer the root.
  if (-MateValue + ply >= beta) return beta;
  if (MateValue - ply - 1 <= alpha) return alpha;
  const bool inCheck = StartMateNode<Us>();
  int best = -MateValue + ply;
  bool anyMove = false;
  while (const int m = NextMove<Us>()) {
    if (!PassesLegalityFilter<Us>(m)) continue;
    anyMove = true;
    if (depth <= 0 || ply >= StackSize - 2) return 0;
    // One ply from the horizon only a check can mate; any other move ends
    // the line at 0 without being played.
    if (depth == 1 && !GivesCheck<Us>(m)) {
      if (0 > best) {
        best = 0;
        if (0 >= beta) return 0;
      }
      continue;
    }
    MakeSearchMove<Us>(m);
    const int v = -MateSearch<Them<Us>>(-beta, -(alpha > best ? alpha : best), depth - 1);
    UnmakeMove<Us>(m);
    if (MateBudgetSpent) return 0;
    if (v > best) {
      best = v;
      if (v >= beta) return v;
    }
  }
  if (!anyMove) return inCheck ? -MateValue + ply : 0;
  return best;
}

}  // namespace

template <int Us> int ProveMate(int plies, i64 nodeBudget) {
  MateNodes = 0;
  MateBudget = nodeBudget;
  MateBudgetSpent = false;
  const int room = StackSize - 2 - Ply();
  if (plies > room) plies = room;
  for (int depth = 1; depth <= plies; depth++) {
    const int v = MateSearch<Us>(-MateValue, MateValue, depth);
    if (MateBudgetSpent) return 0;
    if (IsMateScore(v)) return v;
  }
  return 0;
}

template int ProveMate<White>(int, i64);
template int ProveMate<Black>(int, i64);

int ProveMate(int plies, i64 nodeBudget) {
  return ForColour(Current->turn, [&]<int Us>() { return ProveMate<Us>(plies, nodeBudget); });
}

int VouchedScore(int score, i64 nodeBudget) {
  if (!IsMateScore(score)) return score;
  const int claimed = MateValue - (score > 0 ? score : -score);  // plies from the position that stored it
  if (const int proven = ProveMate(claimed + 4, nodeBudget)) return proven;
  return score > 0 ? MateThreshold : -MateThreshold;
}
