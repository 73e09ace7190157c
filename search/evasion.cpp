// The zero-window search of a side in check, over its evasions, and its
// singular test that searches every evasion but one.
#include <algorithm>

#include "core/makemove.h"
#include "core/movegen.h"
#include "core/picker.h"
#include "search/zwcommon.h"

namespace {

// Picks and searches the evasions in Current's list (already generated):
// back move, late-move pruning and gain futility of quiet evasions,
// logarithmic reductions with a full-depth re-search after a fail high.
// single is the single-reply extension (2 or 0), childFlags the flag bits of
// the child searches (the re-search adds FlagNoNull).  Returns the move that
// reached beta (best is its value), or 0 when the list is exhausted.
template <int Us>
int SearchEvasions(int beta, int depth, int skip, int single, int childFlags, int& best, int& count) {
  constexpr int They = Them<Us>;
  PlyState* const st = Current;
  const int E = st->score;
  const int backMove = BackMoveAt(beta);
  const int lmpLimit = depth * depth / 6 + 3;
  ScoreQuiets(st->moves);
  st->current = st->moves;
  while (const int m = PickBest()) {
    if (m == skip || !PassesLegalityFilter<Us>(m)) continue;
    count++;
    if (m == backMove) {
      best = std::max(best, 0);
      continue;
    }
    const bool gc = GivesCheck<Us>(m);
    const int ext = gc ? 1 : std::max(single, PasserExtension<Us>(m, depth));
    const int newDepth = depth + ext - 2;
    int searchDepth = newDepth;
    if (IsQuiet(m) && !gc) {
      if (count > lmpLimit) continue;
      const int g = E + GainOf(m) + 10;
      if (g < beta && depth <= 3) {
        best = std::max(best, g);
        continue;
      }
      if (depth >= 6 && count > 1 && ext == 0) searchDepth = std::max(3, newDepth - 1 - FloorLog2(count));
    }
    MakeSearchMove<Us>(m);
    int v = -ZeroWindowSearch<They>(1 - beta, searchDepth, childFlags | (ext << 16));
    if (searchDepth < newDepth && v >= beta)
      v = -ZeroWindowSearch<They>(1 - beta, newDepth, childFlags | FlagNoNull | (ext << 16));
    UnmakeMove<Us>(m);
    if (v > best) {
      best = v;
      if (v >= beta) return m;
    }
  }
  return 0;
}

constexpr int EvasionChildFlags = FlagHashProbe | FlagPlyChecks | FlagEvaluate;

}  // namespace

template <int Us>
int ZeroWindowEvasion(int beta, int depth, int flags) {
  constexpr int They = Them<Us>;
  if (depth <= 1) return QSearchInCheck<Us>(beta - 1, beta, 1, flags);
  PlyState* const st = Current;
  int best = -MateValue + Ply();
  int value;
  if ((flags & FlagPlyChecks) && PlyChecksEnd(beta, &value)) return value;

  // Main-table probe
  int hashMove = flags & 0xffff;
  int hashDepth = -1, hashLow = -MateValue;
  st->best = hashMove;
  if (HashEntry* entry = HashProbe(st->key)) {
    entry->date = HashDate;
    const HashEntry h = *entry;
    if (h.high < beta && h.high_depth >= depth) return h.high;
    if (h.move) {
      st->best = hashMove = h.move;
      hashDepth = h.low_depth;
    }
    if (h.low >= beta && h.low_depth >= depth) return h.low;
    if (h.low_depth >= depth - 8) hashLow = std::max(hashLow, int(h.low));
  }

  // PV-hash probe
  if (depth >= 20) {
    PvHashEntry p;
    if (TakePvHashEntry(&p)) {
      if (p.depth >= depth) {
        if (p.move) st->best = p.move;
        return p.value;
      }
      if (p.move && p.depth > hashDepth) {
        st->best = hashMove = p.move;
        hashDepth = p.depth;
        hashLow = p.value;
      }
    }
  }

  if (hashDepth >= depth && hashLow > -30000) best = std::min(std::max(best, hashLow), beta - 1);

  if (flags & FlagEvaluate) Evaluate();
  const int E = st->score;

  // Targets: near the bottom and well below beta only captures of pieces
  // worth the margin (and promotions by a push) are tried
  st->target = ~u64(0);
  if (depth <= 3 && E - 10 < beta) {
    st->target = Board.bb[They];
    best = E - 10;
    if (E + 200 < beta) {
      st->target &= ~Board.bb[Own<They>(WhitePawn)];
      best = E + 200;
      if (E + 500 < beta) {
        st->target &= ~(Board.bb[Own<They>(WhiteKnight)] | Board.bb[Own<They>(WhiteLight)] |
                        Board.bb[Own<They>(WhiteDark)]);
        best = E + 500;
        if (E + 700 < beta) {
          st->target &= ~Board.bb[Own<They>(WhiteRook)];
          best = E + 700;
          if (E + 1400 < beta) {
            st->target &= ~Board.bb[Own<They>(WhiteQueen)];
            best = E + 1400;
          }
        }
      }
    }
  }

  const i32* const end = GenEvasions<Us>(st->moves);
  if (end == st->moves) return best;
  const int single = end - st->moves == 1 ? 2 : 0;
  int count = 0;

  // Cutoff: the bound and the move (no killers or history in check)
  auto cutoff = [&](int m, int v) {
    st->best = m;
    HashStoreLower(Move(m), v, depth);
    return v;
  };

  // Hash move
  if (hashMove && IsPseudoLegal<Us>(hashMove) && PassesLegalityFilter<Us>(hashMove)) {
    count = 1;
    int ext = GivesCheck<Us>(hashMove) ? 1 : std::max(single, PasserExtension<Us>(hashMove, depth));
    // Singular test over the other evasions
    ext = SingularExtension<ExcludedMoveEvasion<Us>>(ext, beta, depth, flags, hashMove, hashLow, hashDepth);
    const int newDepth = depth + ext - 2;
    MakeSearchMove<Us>(hashMove);
    Evaluate();
    if (MoverLeftInCheck<Us>()) {
      // Pseudo-legal but not an evasion: not searched, not counted
      UnmakeMove<Us>(hashMove);
      count = 0;
    } else {
      const int noNull = hashLow >= beta && hashDepth >= depth - 12 ? FlagNoNull : 0;
      const int v = -ZeroWindowSearch<They>(1 - beta, newDepth, ((ext | 0x30) << 16) | noNull);
      UnmakeMove<Us>(hashMove);
      if (v > best) {
        best = v;
        if (v >= beta) return cutoff(hashMove, v);
      }
    }
  }

  // The other evasions (the list as the singular tests left it)
  if (const int m = SearchEvasions<Us>(beta, depth, hashMove, single, EvasionChildFlags, best, count))
    return cutoff(m, best);

  HashStoreUpper(best, depth);
  return best;
}

template <int Us>
int ExcludedMoveEvasion(int beta, int depth, int excluded) {
  if (depth <= 1) return QSearchInCheck<Us>(beta - 1, beta, 1, 0);
  PlyState* const st = Current;
  int best = beta - 1, count = 0;
  if (GenEvasions<Us>(st->moves) == st->moves) return best;
  SearchEvasions<Us>(beta, depth, excluded, 0, EvasionChildFlags, best, count);
  return best;
}

template int ZeroWindowEvasion<White>(int, int, int);
template int ZeroWindowEvasion<Black>(int, int, int);
template int ExcludedMoveEvasion<White>(int, int, int);
template int ExcludedMoveEvasion<Black>(int, int, int);
