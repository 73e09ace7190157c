// PV search: the full-window search of the principal-variation nodes below
// the root.  Exact scores come from the PV hash; the main table only orders.
#include <algorithm>

#include "core/makemove.h"
#include "core/movegen.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/helping.h"
#include "search/hash.h"
#include "search/node.h"
#include "search/timeman.h"
#include "search/search.h"

namespace {

// A collected move with the picker stage right after it was handed out.
struct PvMove {
  int move;
  int stage;
};

}  // namespace

template <int Us>
int PvSearch(int alpha, int beta, int depth, int flags) {
  PlyState* const st = Current;
  const int ply = Ply();
  const int alpha0 = alpha;

  if (depth <= 1) return QSearch<Us>(alpha, beta, 1, ChildFlagsEvaluate(0));

  // Mate distance, end of the stack, draws
  int value;
  if (NodeEndsByRule(alpha, beta, &value)) return value;

  st->best = 0;
  int hashMove = 0, hashValue = -MateValue, hashDepth = -1;

  // PV hash: exact scores, copied into the main table
  PvHashEntry p;
  if (TakePvHashEntry(&p)) {
    if (p.depth >= depth && SearchOptions.PVHashOption) {
      if (p.move) st->best = p.move;
      return p.value;
    }
    if (p.move) {
      st->best = hashMove = p.move;
      hashDepth = p.depth;
      hashValue = p.value;
    }
  }

  // Main table, for move ordering only
  HashEntry h;
  if (HashEntry* entry = HashCopy(st->key, &h)) {
    RefreshDate(entry);
    if (h.move && h.low_depth > hashDepth) {
      st->best = hashMove = h.move;
      hashDepth = h.low_depth;
      if (h.low_depth > 0) hashValue = h.low;
    }
  }

  Evaluate();

  // Internal iterative deepening
  if (depth >= PvIidMinDepth && !(hashMove && hashValue >= alpha && hashDepth >= depth - PvIidHashSlack)) {
    const int d1 = hashMove ? depth - PvIidStep : depth - PvIidStepNoMove;
    int v = PvSearch<Us>(alpha, beta, d1, 0);
    bool accepted = v > alpha;
    int acceptedDepth = d1;
    for (int i = 0; !accepted && i < PvIidTries; i++) {
      const int b = alpha - (PvIidWindow << i);
      if (hashMove && hashDepth >= depth - PvIidHashSlack && hashValue >= b) break;
      v = ZeroWindowSearch<Us>(b, depth - IidReduction, IidFlags(hashMove));
      if (v >= b) {
        accepted = true;
        acceptedDepth = depth - IidReduction;
      }
    }
    if (accepted) {
      if (st->best) hashMove = st->best;
      hashDepth = acceptedDepth;
      hashValue = v;
    }
  }

  // Check
  int single = 0;
  const bool inCheck = InCheck<Us>();
  if (inCheck) {
    st->target = ~u64(0);
    alpha = std::max(alpha, -MateValue + ply);
    i32* const end = GenEvasions<Us>(st->moves);
    if (end == st->moves) return -MateValue + ply;
    if (end - st->moves == 1) single = SingleReplyExtension;
    st->stage = StageGenEvasions;
  } else {
    st->stage = StageGenCaptures;
    st->search_flags = 0;
  }

  // Collect every move, the hash move first
  PvMove list[256];
  int n = 0;
  while (int m = NextMove<Us>()) {
    if (n < 256) list[n++] = PvMove{m, st->stage};
  }
  for (int i = 0; i < n; i++)
    if (list[i].move == hashMove) {
      const PvMove h = list[i];
      for (int j = i; j > 0; j--) list[j] = list[j - 1];
      list[0] = h;
      break;
    }

  int count = 0;
  int exclusionBound = 0, exclusionDepth = 0;
  // In the master a deep node hands its later moves to a split point
  SplitPoint* const split = PrepareSplitNode(true, alpha, beta, depth, 0);
  for (int i = 0; i < n; i++) {
    const int m = list[i].move;
    if (!PassesLegalityFilter<Us>(m)) continue;
    count++;
    // Back move
    if (m == BackMoveAt(alpha)) continue;

    // Extensions
    const bool gc = GivesCheck<Us>(m);
    int ext = gc ? PvCheckExtension : std::max(single, PvPasserExtension<Us>(m, depth));

    // Singular test of the hash move against its stored value; what it
    // proves goes into the PV-hash entry
    if (m == hashMove && depth >= PvSingularMinDepth && hashValue > alpha) {
      auto excluded = [&](int b, int d) { return ExcludedMoveValue<Us>(inCheck, b, d, m); };
      auto record = [&](int, int bound, int d) {
        exclusionBound = bound;
        exclusionDepth = d;
      };
      ext = SingularExtension(ext, depth, flags, hashValue, hashDepth, excluded, record);
    }

    // Reduction of late quiet moves
    const int newDepth = depth + ext - 2;
    const int searchDepth = list[i].stage == StageQuiets && !gc ? LateMoveDepth(depth, ext, count, PvNode) : newDepth;

    if (split && m != hashMove && count > 1) {
      AppendSplitMove(*split, m, searchDepth, newDepth, ext);
      continue;
    }

    // Zero window first, full window when it beats alpha
    const int v = SearchMove<Us>(m, PvMoveWindow(m == hashMove, searchDepth),
                                 {alpha, beta, searchDepth, newDepth, ext, ChildFlagsEvaluate(ext)});

    if (v > alpha) {
      alpha = v;
      if (split) split->alpha = v;
      st->best = m;
      if (v >= beta) {
        HashStoreLower(Move(m), v, depth);
        return v;
      }
    }
  }

  if (count == 0) {
    // Checkmate: every evasion generated fails the legality filter.
    if (inCheck) return -MateValue + ply;
    // Stalemate
    StoreStalemate();
    PvHashStore(0, 0, 127, 0, 0);
    return 0;
  }

  // Split serving: this process and the helpers search the entries
  if (split) {
    OpenSplitPoint(*split);
    const SplitResult r = ServeSplitPoint<Us>(*split);
    if (r.end == SplitCutoff) {
      st->best = r.move;
      HashStoreLower(Move(r.move), r.value, depth);
      return r.value;
    }
    alpha = r.alpha;
  }

  HashStoreUpper(alpha, depth);
  if (alpha > alpha0) {
    HashStoreLower(Move(st->best), alpha, depth);
    PvHashStore(Move(st->best), alpha, depth, exclusionBound, st->best == hashMove ? exclusionDepth : 0);
  }
  return alpha;
}

template int PvSearch<White>(int, int, int, int);
template int PvSearch<Black>(int, int, int, int);
