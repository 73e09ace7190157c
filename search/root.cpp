// The search's entry, iterative deepening and the root search: one search
// from the root move list to the best move.
#include "search/root.h"

#include <cstring>

#include "core/board.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/helping.h"
#include "search/mate.h"
#include "search/node.h"
#include "parallel/split.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timeman.h"

RootMove RootMoves[MaxRootMoves + 1];
i32 RootMoveCount;

namespace {

// The root position as the search found it, for the abort point: an abandoned
// search leaves the board wherever the search was.
BoardState RootBoard;
i32 RootHistoryCount;

void ClearPlyStack() { memset(static_cast<void*>(&StateStack[1]), 0, sizeof(PlyState) * (StackSize - 1)); }

int ElapsedMs() { return int(SearchTime()); }

// The root position kept for the abort point, and its restoration there
// (Current back to the root state, board and key history as they were).
void SaveRootPosition() {
  RootBoard = Board;
  RootHistoryCount = HistoryCount;
  if (OwnSlot) CopyToSplitPoint(OwnSlot->split_points[0].snapshot);
  PublishRoot(HashDate);
}

void RestoreRootPosition() {
  Current = StateStack;
  Board = RootBoard;
  HistoryCount = RootHistoryCount;
  if (OwnSlot) CopyFromSplitPoint(OwnSlot->split_points[0].snapshot, 0);
  AbandonSplitPoints(0);
}

// The search has ended: no longer searching, the own slot idle.
void EndSearch() {
  SearchLimits.Searching = false;
  PublishRootDepth(0);
  SetSearchActive(false);
}

// go mate n: the score (exact or a lower bound) of a mate in n moves or
// fewer.  A ponder search goes on until ponderhit.
bool MateProven(int score) {
  const SearchLimitsRecord& l = SearchLimits;
  return l.MateLimit > 0 && !l.Pondering && score >= MateValue - (2 * l.MateLimit - 1);
}

// A single-line search without a depth limit has nothing left to learn once
// its score is a mate whose distance the iteration searched well past (twice
// the plies and two more): a shorter mate, or a longer defence, would have
// shown by then.
bool MateDistanceSettled(int score, int depth) {
  if (SearchLimits.DepthLimit < 128 || SearchOptions.MultiPV > 1 || !IsMateScore(score)) return false;
  const int plies = MateValue - (score > 0 ? score : -score);
  return depth / 2 >= 2 * plies + 2;
}

// The result of a search that answers a go, printed now.
void AnswerNow() {
  if (SearchLimits.AnswersGo) ReportBestMove();
}

// A search that ended by itself (atLimit: at its time, node or mate limit):
// answered now, unless it was go infinite, whatever its limits, or go ponder
// before ponderhit, or untimed and unbounded and out of depths; those wait
// for the stop or ponderhit that follows.
void FinishSearch(bool atLimit = false) {
  SearchLimitsRecord& l = SearchLimits;
  if (!l.AnswersGo) return;
  if (l.Pondering || l.InfiniteGiven || (!atLimit && l.Infinite && l.DepthLimit >= 128 && l.NodeLimit == 0))
    l.AnswerPending = true;
  else
    ReportBestMove();
}

// Nodes the mate check of an instant answer may take: about what the soft
// limit leaves at a low speed (at least a few milliseconds' worth), more
// when untimed.
i64 MateCheckBudget() {
  const SearchLimitsRecord& l = SearchLimits;
  if (l.Infinite) return 4000000;
  const i64 budget = i64(l.SoftLimit) * 500;
  return budget < 20000 ? 20000 : budget > 4000000 ? 4000000 : budget;
}

// The root's split point: its later moves go to the processes that help once
// the first move is searched.  What the serial loop does for each move it
// searches and for each new best move, done for the moves of the split point
// by the hooks below (the iteration's depth and window are in RootSplit).
struct RootSplitRecord {
  int depth, startAlpha, beta;
  int key;  // the ordering key of the latest best move (the first keeps 2)
};
RootSplitRecord RootSplit;

void RootOwnMove(int move, int k) {
  ClearPlyStack();
  SetPendingMove(move, k + 2);
}

// A root move that beat alpha: the best move and score, its hash bound and
// the info line (the root search's window is startAlpha, beta).
void RecordRootBest(int move, int v, int depth, int startAlpha, int beta) {
  RootStatsRecord& e = RootStats;
  e.FirstMoveFailedLow = false;
  e.BestMove = Move(move);
  e.BestScore = v;
  HashStoreLower(Move(move), v, depth);
  if (depth >= 14 || SearchOutput.InputIsConsole) SearchInfo(depth / 2, startAlpha, beta, v, InfoLineMove());
  Current->best = move;
}

void RootNewBest(int move, int v) {
  RootStatsRecord& e = RootStats;
  const RootSplitRecord& r = RootSplit;
  e.BestMoveStable = false;
  e.BestMoveChanged = true;
  for (int i = 0; i < RootMoveCount; i++)
    if (int(RootMoves[i].move) == move) RootMoves[i].key = ++RootSplit.key;
  RecordRootBest(move, v, r.depth, r.startAlpha, r.beta);
}

constexpr ServeHooks RootServeHooks{RootOwnMove, RootNewBest};

// Selection picker stage for the root: evasions when in check.
template <int Us> void StartRootPicker() { Current->stage = InCheck<Us>() ? StageGenEvasions : StageGenCaptures; }

}  // namespace

bool RootHasSingleMove() { return RootMoves[1].move == 0; }

int InfoLineMove() { return RootStats.BestMove ? RootStats.BestMove : int(RootMoves[0].move & 0xffff); }

void ReportBestMove() {
  ChargeClockBank();
  RecordMoveTime(SearchTime());
  SearchLimits.AnswerPending = false;
  PrintBestMove(RootStats.BestMove, RootStats.BestScore);
}

void AnswerWaitingGo() {
  if (SearchLimits.AnswerPending) ReportBestMove();
}

template <int Us> void BuildRootMoves() {
  SearchLimitsRecord& l = SearchLimits;
  PlyState* st = Current;
  const u64 key = st->key;

  // Hash move: the main table's, unless the PV hash holds a deeper one.
  int hashMove = 0, hashDepth = -256;
  if (const HashEntry* h = HashProbe(key)) {
    hashMove = h->move;
    if (hashMove) hashDepth = h->low_depth;
  }
  if (const PvHashEntry* p = PvHashProbe(key))
    if (hashDepth < p->depth && p->move) hashMove = p->move;

  auto collect = [&] {
    StartRootPicker<Us>();
    int count = 0;
    while (const int m = NextMove<Us>()) {
      if (!PassesLegalityFilter<Us>(m)) continue;
      if (l.SearchMovesGiven) {
        bool listed = false;
        for (int i = 0; i < l.SearchMoveCount && !listed; i++) listed = l.SearchMoves[i] == m;
        if (!listed) continue;
      }
      if (count < MaxRootMoves) RootMoves[count++] = RootMove{u32(m), 0};
    }
    return count;
  };
  int n = collect();
  // A searchmoves list that leaves no legal move (unreadable text, or an
  // under-promotion the search never plays) would leave the go without an
  // answer: every move is searched instead.
  if (n == 0 && l.SearchMovesGiven) {
    l.SearchMovesGiven = false;
    n = collect();
    if (n > 0) PrintInfoString("no legal move in searchmoves, searching all moves");
  }

  // The hash move to the front, the moves before it one place back.
  for (int i = 0; i < n; i++)
    if (int(RootMoves[i].move) == hashMove && hashMove) {
      const RootMove h = RootMoves[i];
      memmove(&RootMoves[1], &RootMoves[0], sizeof(RootMove) * size_t(i));
      RootMoves[0] = h;
      break;
    }

  RootMoves[n] = RootMove{0, 0};
  RootMoveCount = n;
  constexpr int ListRoom = int(sizeof st->moves / sizeof st->moves[0]) - 1;
  for (int i = 0; i < n && i < ListRoom; i++) st->moves[i] = i32(RootMoves[i].move);
  st->moves[n < ListRoom ? n : ListRoom] = 0;
}

template <int Us> int RootSearch(int alpha, int beta, int depth) {
  RootStatsRecord& e = RootStats;
  const SearchLimitsRecord& l = SearchLimits;
  const SearchOutputRecord& out = SearchOutput;
  if (depth < 2) depth = 2;
  if (RootMoves[0].move == 0) return 0;
  if (out.Verbose) PrintDepth(depth);

  // Order by key, largest first; equal keys keep their order.
  const int n = RootMoveCount;
  for (int i = 0; i < n; i++) {
    int best = i;
    for (int j = i + 1; j < n; j++)
      if (RootMoves[j].key > RootMoves[best].key) best = j;
    if (best != i) {
      const RootMove b = RootMoves[best];
      memmove(&RootMoves[i + 1], &RootMoves[i], sizeof(RootMove) * size_t(best - i));
      RootMoves[i] = b;
    }
  }
  for (int i = 0; i < n; i++) RootMoves[i].key = 0;
  RootMoves[0].key = 2;

  PlyState* st = Current;
  st->best = 0;
  Evaluate();
  const int first = int(RootMoves[0].move);
  const int prev = e.PrevScore;
  const bool inCheck = InCheck<Us>();
  StartRootPicker<Us>();
  if (!inCheck) st->search_flags = 0;
  RootMove moves[MaxRootMoves + 1];
  memcpy(moves, RootMoves, sizeof(RootMove) * size_t(n + 1));

  const int startAlpha = alpha;
  int exclusionBound = 0, exclusionDepth = 0;
  int moveNumber = 0;
  SplitPoint* split = nullptr;
  for (int i = 0; moves[i].move; i++) {
    const int m = int(moves[i].move);
    if (!PassesLegalityFilter<Us>(m)) continue;
    moveNumber++;
    // Once the first move is searched, the others may go to a split point.
    if (moveNumber == 2) split = PrepareSplitNode(true, alpha, beta, depth, 0);
    if (!split) {
      ClearPlyStack();
      SetPendingMove(m, moveNumber);
    }

    // Extensions: checks, and passed pawns from their sixth or seventh rank.
    const bool check = GivesCheck<Us>(m);
    int ext = check ? PvCheckExtension : PvPasserExtension<Us>(m, depth);

    // Singular test of the first move against the previous iteration's score,
    // from no level held; each level reached is known to the time control at
    // once.
    if (m == first && depth >= PvSingularMinDepth && prev > alpha) {
      auto excluded = [&](int bound, int d) { return ExcludedMoveValue<Us>(inCheck, bound, d, first); };
      auto record = [&](int level, int bound, int d) {
        e.SingularLevel = level;
        exclusionDepth = d;
        exclusionBound = bound;
      };
      ext = SingularRaise(ext, SingularLadder(prev, depth, 0, excluded, record), RootSingularLevels);
    }

    // Late quiet moves are searched shallower.
    const int newDepth = depth + ext - 2;
    const int searchDepth = IsQuiet(m) && !check ? LateMoveDepth(depth, ext, moveNumber, PvNode) : newDepth;
    if (split) {
      AppendSplitMove(*split, m, searchDepth, newDepth, ext);
      continue;
    }

    // PV re-search at the full depth; the move counts as best meanwhile.
    auto research = [&](auto&& search) {
      e.BestMoveStable = false;
      const Move previous = e.BestMove;
      e.BestMove = Move(m);
      const int v = search();
      e.BestMove = v > alpha ? Move(m) : previous;
      // Beaten only by the zero window: next time after the previous first
      // move (key 2), before the moves that never came close (key 0).
      if (v <= alpha) RootMoves[i].key = 1;
      return v;
    };
    const int v = SearchMove<Us>(m, PvMoveWindow(m == first, searchDepth),
                                 {alpha, beta, searchDepth, newDepth, ext, ChildFlagsEvaluate(ext)}, research);

    if (v > alpha) {
      if (m != first) {
        e.BestMoveChanged = true;
        RootMoves[i].key = moveNumber + 3;
      }
      RecordRootBest(m, v, depth, startAlpha, beta);
      alpha = v;
      if (v >= beta) return v;
    } else if (m == first) {
      e.FirstMoveFailedLow = true;
      e.SingularLevel = 0;
      if (depth >= 14 || out.InputIsConsole) SearchInfo(depth / 2, startAlpha, beta, v, InfoLineMove());
    }
  }

  if (split) {
    RootSplit = RootSplitRecord{depth, startAlpha, beta, moveNumber + 3};
    OpenSplitPoint(*split);
    const SplitResult r = ServeSplitPoint<Us>(*split, &RootServeHooks);
    if (r.end == SplitCutoff) {
      RootNewBest(r.move, r.value);
      return r.value;
    }
    alpha = r.alpha;
  }

  if (!l.SearchMovesGiven) HashStoreUpper(alpha, depth);
  if (alpha > startAlpha) {
    HashStoreLower(Move(st->best), alpha, depth);
    if (!l.SearchMovesGiven)
      PvHashStore(Move(st->best), alpha, depth, exclusionBound, st->best == first ? exclusionDepth : 0);
  }
  return alpha;
}

// One multi-PV iteration; returns the best score.
template <int Us> int MultiPVRootSearch(int depth) {
  RootStatsRecord& e = RootStats;
  const int multiPV = SearchOptions.MultiPV;
  PrintDepth(depth);
  const int lines = multiPV < 1 ? 1 : multiPV < MultiPVListSize ? multiPV : MultiPVListSize;
  PlyState* st = Current;
  auto newBest = [&]() {
    e.BestMove = Move(MultiPVMove(MultiPVList[0]));
    e.BestScore = MultiPVScore(MultiPVList[0]);  // the closing line shows the first line's score
    st->score = i16(MultiPVScore(MultiPVList[0]));
  };
  // Moves entry i up past every entry above it with a lower score.
  auto bubbleUp = [](int i) {
    for (; i > 0 && MultiPVScore(MultiPVList[i - 1]) < MultiPVScore(MultiPVList[i]); i--) {
      const i32 t = MultiPVList[i - 1];
      MultiPVList[i - 1] = MultiPVList[i];
      MultiPVList[i] = t;
    }
  };

  // The first lines with full windows; every other move only tested against
  // the weakest of the lines, and let in when it beats it.
  int b = MateValue;
  for (int i = 0; i < MultiPVListSize && MultiPVList[i]; i++) {
    const bool line = i < lines;
    const int m = MultiPVMove(MultiPVList[i]);
    MultiPVList[i] = MultiPVEntry(m, 0);
    SetPendingMove(m, i + 1);
    const int ext = PvPasserExtension<Us>(m, depth);
    const int d = depth + ext - 2;
    const int v = line ? SearchMove<Us>(m, PvChild, {-MateValue, MateValue, d, d, ext, ChildFlagsEvaluate(ext)})
                       : SearchMove<Us>(m, ZeroThenPvChild, {b, MateValue, d, d, ext, ChildFlagsEvaluate(ext)});
    MultiPVList[i] = MultiPVEntry(m, v);
    if (line) {
      if (v < b) b = v;
      bubbleUp(i);
    } else if (v > b) {
      const i32 entry = MultiPVList[i];
      for (int k = i; k > lines - 1; k--) MultiPVList[k] = MultiPVList[k - 1];
      MultiPVList[lines - 1] = entry;
      bubbleUp(lines - 1);
      b = MultiPVScore(MultiPVList[lines - 1]);
    } else {
      continue;
    }
    newBest();
    MultiPVInfo(MultiPVList, lines, depth / 2, i);
  }
  return MultiPVScore(MultiPVList[0]);
}

template <int Us> void IterativeDeepening() {
  RootStatsRecord& e = RootStats;
  const SearchLimitsRecord& l = SearchLimits;
  const SearchOptionsRecord& o = SearchOptions;
  AdvanceSearchDate();
  int startDepth = l.FirstDepth;
  ResetNodeTotals();
  SetHelperNodeLimit(l.Pondering ? 0 : l.NodeLimit);
  StartPollSchedule(l.PollInput);
  e.Depth = 0;
  e.Abandoned = false;

  if (Current != StateStack) memcpy(static_cast<void*>(StateStack), Current, sizeof(PlyState));
  Current = StateStack;
  Evaluate();
  SaveRootPosition();
  BuildRootMoves<Us>();

  const bool multiPV = o.MultiPV > 1 && !l.FixedIterations;
  if (multiPV) {
    memset(MultiPVList, 0, sizeof MultiPVList);
    for (int i = 0; i < RootMoveCount && i < MultiPVListSize; i++) MultiPVList[i] = MultiPVEntry(RootMoves[i].move, 0);
  }

  e.BestMove = Move(RootMoves[0].move);
  if (!e.BestMove) {
    // Mated or stalemated: answered like a search that found nothing to do.
    e.BestScore = InCheck<Us>() ? -MateValue : 0;
    EndSearch();
    FinishSearch();
    return;
  }

  try {
    // Single reply: a short search for the score, reported as depth 6.
    if (!l.Infinite && RootMoveCount == 1 && !l.FixedIterations) {
      // A mate score here comes from the tables, counted from the root of the
      // search that stored it: shown only as far as it is proven from here.
      const int v = VouchedScore(RootSearch<Us>(-MateValue, MateValue, 4), MateCheckBudget());
      e.BestScore = v;
      e.LastDepth = 128;
      SearchInfo(6, -MateValue, MateValue, v, InfoLineMove());
      AnswerNow();
      EndSearch();
      return;
    }

    e.ScoreDropped = false;
    e.PrevScore = -MateValue;

    // PV hash: the stored result of an earlier search may answer at once.
    PvHashEntry entry{};
    const PvHashEntry* found = nullptr;
    const PvHashEntry* bucket = PvHashBucket(Current->key);
    for (int i = 0; i < 4 && !found; i++) {
      entry = LoadEntry(bucket + i);
      if (entry.key32 == u32(Current->key) && IsPseudoLegal<Us>(entry.move) && entry.move == e.BestMove)
        found = &entry;
    }
    if (found && found->depth > 0 && o.MultiPV == 1 && !l.FixedIterations) {
      // The stored score counts from the root of the search that stored it:
      // a mate is shown only as far as it is proven from here.
      const int d = found->depth, s = VouchedScore(found->value, MateCheckBudget());
      e.BestScore = s;
      e.PrevScore = s;
      if (o.PVHashOption) {
        SearchInfo(d / 2, -MateValue, MateValue, s, InfoLineMove());
        startDepth = (d + 2) & ~1;
        // A proven mate needs no deeper iteration (one that starts this deep
        // without the shallower ones before it can take very long).
        if (MateProven(s)) AbandonAtLimit();
        if (MateDistanceSettled(s, d)) startDepth = l.DepthLimit;
      }
      if (PvHashResultSuffices(d, found->value, found->exclusion_bound, found->exclusion_depth)) {
        e.LastDepth = 128;
        e.LastIterationTime = 0;
        AnswerNow();
        EndSearch();
        return;
      }
    }

    for (int depth = startDepth; depth < l.DepthLimit; depth += 2) {
      ClearPlyStack();
      e.FirstMoveFailedLow = false;
      e.BestMoveStable = true;
      e.BestMoveChanged = false;
      e.SingularLevel = 0;
      e.Depth = depth;
      PublishRootDepth(depth);
      int v;
      if (multiPV) {
        v = MultiPVRootSearch<Us>(depth);
      } else if (depth / 2 < 7 || !o.AspirationOption || l.FixedIterations) {
        v = RootSearch<Us>(-MateValue, MateValue, depth);
      } else {
        // Aspiration window around the previous score, widened on failure;
        // a fail high goes on one ply deeper with the raised beta.
        int delta = 16;
        int alpha = e.PrevScore - 16, beta = e.PrevScore + 16;
        for (;;) {
          v = RootSearch<Us>(alpha, beta, depth);
          if (v <= alpha) {
            alpha -= delta;
            e.FirstMoveFailedLow = true;
            delta *= 2;
          } else if (v >= beta) {
            beta += delta;
            e.FirstMoveFailedLow = false;
            delta *= 2;
            e.BestMoveStable = true;
            e.BestMoveChanged = false;
            e.SingularLevel = 1;
            e.LastDepth = depth;
            if (depth + 2 < l.DepthLimit) depth += 2;
            e.Depth = depth;
            PublishRootDepth(depth);
            e.LastIterationTime = ElapsedMs();
            if (MateProven(v)) AbandonAtLimit();
            InputPoll(false);
            ClearPlyStack();
          } else {
            break;
          }
          if (delta >= 512) {
            v = RootSearch<Us>(-MateValue, MateValue, depth);
            break;
          }
        }
      }
      e.LastDepth = depth;
      e.ScoreDropped = v < e.PrevScore - 50;
      e.PrevScore = v;
      e.LastIterationTime = ElapsedMs();
      if (l.FixedIterations) continue;
      if (MateProven(v)) AbandonAtLimit();
      InputPoll(false);
      if (MateDistanceSettled(v, depth)) break;
    }
  } catch (const SearchAbort&) {
    // Abort point: back to the root with the best move found so far, answered
    // now unless the search ended at its own limit and waits for stop.
    RestoreRootPosition();
    EndSearch();
    e.Abandoned = true;
    if (l.LimitReached)
      FinishSearch(true);
    else
      AnswerNow();
    return;
  } catch (...) {
    // Any other way out (a setoption that restarts the engine): the search
    // is answered first, with the best move found so far.
    RestoreRootPosition();
    EndSearch();
    AnswerNow();
    throw;
  }

  EndSearch();
  FinishSearch();
}

void RunSearch(const SearchLimitsRecord& limits, u32 startTick) {
  SearchLimits = limits;
  SearchLimits.Searching = true;
  SearchOutput.StartTick = SearchOutput.LastFlushTick = startTick;
  SetSearchActive(true);
  IterativeDeepening();
  // Cleared on every way out of the search; no later go may be refused.
  SearchLimits.Searching = false;
}

void IterativeDeepening() {
  ForColour(Current->turn, [&]<int Us>() { IterativeDeepening<Us>(); });
}
void BuildRootMoves() {
  ForColour(Current->turn, [&]<int Us>() { BuildRootMoves<Us>(); });
}
int RootSearch(int alpha, int beta, int depth) {
  return ForColour(Current->turn, [&]<int Us>() { return RootSearch<Us>(alpha, beta, depth); });
}
