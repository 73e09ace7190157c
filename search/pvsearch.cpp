// PV search: the full-window search of the principal-variation nodes below
// the root.  Exact scores come from the PV hash; the main table only orders.
#include <algorithm>

#include "core/makemove.h"
#include "core/movegen.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/hash.h"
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
  constexpr int T = Them<Us>;
  PlyState* const st = Current;
  const int ply = Ply();
  const int alpha0 = alpha;

  if (depth <= 1) return QSearch<Us>(alpha, beta, 1, FlagHashProbe | FlagPlyChecks | FlagEvaluate);

  // Mate distance, end of the stack, draws
  if (-MateValue + ply >= beta) return beta;
  if (MateValue - ply <= alpha) return alpha;
  if (ply >= 126) {
    Evaluate();
    return st->score;
  }
  if (DrawByRule()) return 0;

  st->best = 0;
  int hashMove = 0, hashValue = -MateValue, hashDepth = -1;

  // PV hash: exact scores, copied into the main table
  PvHashEntry p;
  if (TakePvHashEntry(&p)) {
    if (p.depth >= depth && EngineState.PVHashOption) {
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
  if (HashEntry* h = HashProbe(st->key)) {
    h->date = HashDate;
    if (h->move && h->low_depth > hashDepth) {
      st->best = hashMove = h->move;
      hashDepth = h->low_depth;
      if (h->low_depth > 0) hashValue = h->low;
    }
  }

  Evaluate();

  // Internal iterative deepening
  if (depth >= 6 && !(hashMove && hashValue >= alpha && hashDepth >= depth - 8)) {
    const int d1 = hashMove ? depth - 4 : depth - 2;
    int v = PvSearch<Us>(alpha, beta, d1, 0);
    bool accepted = v > alpha;
    int acceptedDepth = d1;
    for (int i = 0; !accepted && i < 5; i++) {
      const int b = alpha - (8 << i);
      if (hashMove && hashDepth >= depth - 8 && hashValue >= b) break;
      v = ZeroWindowSearch<Us>(b, depth - 8, hashMove | FlagHashProbe | FlagNoNull | FlagNoKiller | FlagNeedMove);
      if (v >= b) {
        accepted = true;
        acceptedDepth = depth - 8;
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
    if (end - st->moves == 1) single = 2;
    st->stage = 8;
  } else {
    st->stage = 0;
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
  for (int i = 0; i < n; i++) {
    const int m = list[i].move;
    if (!PassesLegalityFilter<Us>(m)) continue;
    count++;
    // Back move
    if (alpha >= 0 && st->reversible >= 2 && m == BackMove() && Board.square[To(m)] == 0) continue;

    // Extensions
    const bool gc = GivesCheck<Us>(m);
    int ext = gc ? 2 : std::max(single, depth < 16 && PassedPawnPush<Us>(m) ? 2 : 0);

    // Singular test of the hash move
    if (m == hashMove && depth >= 12) {
      const int bits = (flags >> 16) & 15;
      const int limit1 = bits == 0 ? 3 : bits == 1 ? 2 : 1;
      const int limit2 = bits == 0 ? 2 : 1;
      const int sDepth = depth - std::min(depth / 2, 12);
      if (ext < limit1 && hashValue > alpha && hashDepth >= sDepth) {
        auto exclusion = [&](int b) {
          return inCheck ? ExcludedMoveEvasion<Us>(b, sDepth, m) : ExcludedMoveSearch<Us>(b, sDepth, m);
        };
        bool ended = false;
        const int b1 = hashValue - std::min(depth / 2, 16);
        if (ext < limit2) {
          if (exclusion(b1) >= b1) {
            ended = true;
          } else {
            ext = std::max(ext, limit2);
            exclusionDepth = sDepth;
            exclusionBound = b1 - 1;
          }
        }
        if (!ended) {
          const int b2 = hashValue - std::min(depth, 32);
          if (exclusion(b2) < b2) {
            ext = std::max(ext, limit1);
            exclusionDepth = sDepth;
            exclusionBound = b2 - 1;
          }
        }
      }
    }

    // Reduction of late quiet moves
    const int newDepth = depth + ext - 2;
    int searchDepth = newDepth;
    if (list[i].stage == 5 && !gc && count > 3 && depth >= 6 && ext == 0)
      searchDepth = std::max(3, newDepth + 1 - FloorLog2(count));

    // Zero window first, full window when it beats alpha
    int v;
    MakeSearchMove<Us>(m);
    if (searchDepth > 1 && m != hashMove) {
      v = -ZeroWindowSearch<T>(-alpha, searchDepth, (ext | 0x70) << 16);
      if (v > alpha) v = -PvSearch<T>(-beta, -alpha, newDepth, ext << 16);
    } else {
      v = -PvSearch<T>(-beta, -alpha, searchDepth, ext << 16);
    }
    UnmakeMove<Us>(m);

    if (v > alpha) {
      alpha = v;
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
    HashStoreUpper(0, 127);
    HashStoreLower(0, 0, 127);
    PvHashStore(0, 0, 127, 0, 0);
    return 0;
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
