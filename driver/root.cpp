// Iterative deepening and the root search: the driver of one search, from the
// root move list to the best move.
#include "driver/root.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "driver/search.h"
#include "eval/evaluate.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"

RootMove RootMoves[MaxRootMoves + 1];
i32 RootMoveCount;
i32 MultiPVList[MultiPVListSize];

namespace {

// The root position as the search found it, for the abort point: an abandoned
// search leaves the board wherever the search was.
BoardState RootBoard;
i32 RootHistoryCount;

// The extension in bits 16..19 of a search's flags; the zero-window search
// also probes the table, tests repetitions and evaluates.
constexpr int PvFlags(int ext) { return ext << 16; }
constexpr int ZeroWindowFlags(int ext) { return ext << 16 | FlagHashProbe | FlagPlyChecks | FlagEvaluate; }

void ClearPlyStack() { memset(static_cast<void*>(&StateStack[1]), 0, sizeof(PlyState) * (StackSize - 1)); }

int ElapsedMs() { return int(u32(TickCount() - u32(EngineState.StartTick))); }

void SetPendingMove(int move, int number) {
  if (!EngineState.Verbose) return;
  char text[8];
  MoveToString(move, text);
  snprintf(EngineState.PendingText, sizeof EngineState.PendingText, "info currmove %s currmovenumber %d\n", text,
           number);
}

void PrintDepth(int depth) {
  printf("info depth %d\n", depth / 2);
  fflush(stdout);
}

// The search has ended: no longer searching, the own slot idle.
void EndSearch() {
  EngineState.Searching = false;
  // The own process slot's active word := 0 comes with the shared area.
}

template <int Us> bool RootInCheck() { return InCheck<Us>(); }

// Selection picker stage for the root: evasions when in check.
template <int Us> void StartRootPicker() { Current->stage = InCheck<Us>() ? 8 : 0; }

}  // namespace

void SaveRootPosition() {
  RootBoard = Board;
  RootHistoryCount = HistoryCount;
  // The copy into split point 0 of the own process slot comes with the parallel search.
}

void RestoreRootPosition() {
  Current = StateStack;
  Board = RootBoard;
  HistoryCount = RootHistoryCount;
  // Restoring from split point 0 and abandoning the own split points from
  // index 0 come with the parallel search.
}

bool RootHasSingleMove() { return RootMoves[1].move == 0; }

template <int Us> void BuildRootMoves() {
  EngineStateRecord& e = EngineState;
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

  StartRootPicker<Us>();
  int n = 0;
  while (const int m = NextMove<Us>()) {
    if (!PassesLegalityFilter<Us>(m)) continue;
    if (e.SearchMovesGiven) {
      bool listed = false;
      for (int i = 0; i < e.SearchMoveCount && !listed; i++) listed = e.SearchMoves[i] == m;
      if (!listed) continue;
    }
    if (n < MaxRootMoves) RootMoves[n++] = RootMove{u32(m), 0};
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
  EngineStateRecord& e = EngineState;
  if (depth < 2) depth = 2;
  if (RootMoves[0].move == 0) return 0;
  if (e.Verbose) PrintDepth(depth);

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
  const bool inCheck = RootInCheck<Us>();
  StartRootPicker<Us>();
  if (!inCheck) st->search_flags = 0;
  RootMove moves[MaxRootMoves + 1];
  memcpy(moves, RootMoves, sizeof(RootMove) * size_t(n + 1));

  const int startAlpha = alpha;
  int exclusionBound = 0, exclusionDepth = 0;
  int moveNumber = 0;
  for (int i = 0; moves[i].move; i++) {
    const int m = int(moves[i].move);
    if (!PassesLegalityFilter<Us>(m)) continue;
    moveNumber++;
    ClearPlyStack();
    SetPendingMove(m, moveNumber);

    // Extensions: checks, and passed pawns from their sixth or seventh rank.
    const bool check = GivesCheck<Us>(m);
    int ext = 0;
    if (check)
      ext = 2;
    else if (PassedPawnPush<Us>(m) && depth < 16)
      ext = 2;

    // Singular test of the first move.
    if (m == first && depth >= 12 && prev > alpha) {
      const int r = depth - (depth / 2 < 12 ? depth / 2 : 12);
      const int b1 = prev - (depth / 2 < 16 ? depth / 2 : 16);
      auto excluded = [&](int bound) {
        return inCheck ? ExcludedMoveEvasion<Us>(bound, r, first) : ExcludedMoveSearch<Us>(bound, r, first);
      };
      if (excluded(b1) < b1) {
        if (ext < 1) ext = 1;
        e.SingularLevel = 1;
        exclusionDepth = r;
        exclusionBound = b1 - 1;
        const int b2 = prev - (depth < 32 ? depth : 32);
        if (excluded(b2) < b2) {
          if (ext < 2) ext = 2;
          e.SingularLevel = 2;
          exclusionDepth = r;
          exclusionBound = b2 - 1;
        }
      }
    }

    // Late quiet moves are searched shallower.
    const int newDepth = depth + ext - 2;
    int searchDepth = newDepth;
    if (IsQuiet(m) && !check && moveNumber > 3 && depth >= 6 && ext == 0) {
      searchDepth = newDepth + 1 - FloorLog2(moveNumber);
      if (searchDepth <= 3) searchDepth = 3;
    }

    int v;
    MakeSearchMove<Us>(m);
    if (searchDepth > 1 && m != first) {
      v = -ZeroWindowSearch<Them<Us>>(-alpha, searchDepth, ZeroWindowFlags(ext));
      if (v > alpha) {
        // PV re-search at the full depth; the move counts as best meanwhile.
        e.BestMoveStable = false;
        const Move previous = e.BestMove;
        e.BestMove = Move(m);
        v = -PvSearch<Them<Us>>(-beta, -alpha, newDepth, PvFlags(ext));
        e.BestMove = v > alpha ? Move(m) : previous;
      }
    } else {
      v = -PvSearch<Them<Us>>(-beta, -alpha, searchDepth, PvFlags(ext));
    }
    UnmakeMove<Us>(m);

    if (v > alpha) {
      if (m != first) {
        e.BestMoveChanged = true;
        RootMoves[i].key = moveNumber + 3;
      }
      e.FirstMoveFailedLow = false;
      e.BestMove = Move(m);
      e.BestScore = v;
      HashStoreLower(Move(m), v, depth);
      if (depth >= 14 || e.InputIsConsole) SearchInfo(depth / 2, startAlpha, beta, v);
      st->best = m;
      alpha = v;
      if (v >= beta) return v;
    } else if (m == first) {
      e.FirstMoveFailedLow = true;
      e.SingularLevel = 0;
      if (depth >= 14 || e.InputIsConsole) SearchInfo(depth / 2, startAlpha, beta, v);
    }
  }

  if (!e.SearchMovesGiven) HashStoreUpper(alpha, depth);
  if (alpha > startAlpha) {
    HashStoreLower(Move(st->best), alpha, depth);
    if (!e.SearchMovesGiven)
      PvHashStore(Move(st->best), alpha, depth, exclusionBound, st->best == first ? exclusionDepth : 0);
  }
  return alpha;
}

template <int Us> int MultiPVRootSearch(int depth) {
  EngineStateRecord& e = EngineState;
  PrintDepth(depth);
  const int lines = e.MultiPV < 1 ? 1 : e.MultiPV < MultiPVListSize ? e.MultiPV : MultiPVListSize;
  PlyState* st = Current;
  auto passerExt = [&](int m) { return PassedPawnPush<Us>(m) && depth < 16 ? 2 : 0; };
  auto newBest = [&]() {
    e.BestMove = Move(MultiPVMove(MultiPVList[0]));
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

  // The first lines: full windows.
  int b = MateValue;
  int i = 0;
  for (; i < lines && MultiPVList[i]; i++) {
    const int m = MultiPVMove(MultiPVList[i]);
    MultiPVList[i] = MultiPVEntry(m, 0);
    SetPendingMove(m, i + 1);
    const int ext = passerExt(m);
    MakeSearchMove<Us>(m);
    const int v = -PvSearch<Them<Us>>(-MateValue, MateValue, depth + ext - 2, PvFlags(ext));
    MultiPVList[i] = MultiPVEntry(m, v);
    if (v < b) b = v;
    UnmakeMove<Us>(m);
    bubbleUp(i);
    newBest();
    MultiPVInfo(depth / 2, i);
  }

  // The other moves: only tested against the weakest of the lines.
  for (; i < MultiPVListSize && MultiPVList[i]; i++) {
    const int m = MultiPVMove(MultiPVList[i]);
    MultiPVList[i] = MultiPVEntry(m, 0);
    SetPendingMove(m, i + 1);
    const int ext = passerExt(m);
    MakeSearchMove<Us>(m);
    int v = -ZeroWindowSearch<Them<Us>>(-b, depth + ext - 2, ZeroWindowFlags(ext));
    if (v > b) v = -PvSearch<Them<Us>>(-MateValue, -b, depth + ext - 2, PvFlags(ext));
    MultiPVList[i] = MultiPVEntry(m, v);
    UnmakeMove<Us>(m);
    if (v > b) {
      const i32 entry = MultiPVList[i];
      for (int k = i; k > lines - 1; k--) MultiPVList[k] = MultiPVList[k - 1];
      MultiPVList[lines - 1] = entry;
      bubbleUp(lines - 1);
      newBest();
      b = MultiPVScore(MultiPVList[lines - 1]);
      MultiPVInfo(depth / 2, i);
    }
  }
  return MultiPVScore(MultiPVList[0]);
}

template <int Us> void IterativeDeepening() {
  EngineStateRecord& e = EngineState;
  // A new date for this search.  It simply wraps: re-dating the tables (as a
  // set-up from FEN does past 0x8000) would cost time inside the timed search.
  HashDate++;
  int startDepth = 2;
  Nodes = 0;
  LastPollNodes = 0;
  // LastSharedNodes and the shared area's total node count := 0 come with the parallel search.

  if (Current != StateStack) memcpy(static_cast<void*>(StateStack), Current, sizeof(PlyState));
  Current = StateStack;
  Evaluate();
  SaveRootPosition();
  BuildRootMoves<Us>();

  if (e.MultiPV > 1) {
    memset(MultiPVList, 0, sizeof MultiPVList);
    for (int i = 0; i < RootMoveCount && i < MultiPVListSize; i++) MultiPVList[i] = MultiPVEntry(RootMoves[i].move, 0);
  }

  e.BestMove = Move(RootMoves[0].move);
  if (!e.BestMove) {
    EndSearch();
    return;
  }

  try {
    // Single reply: a short search for the score, reported as depth 6.
    if (!e.Infinite && RootMoveCount == 1) {
      const int v = RootSearch<Us>(-MateValue, MateValue, 4);
      e.LastDepth = 128;
      SearchInfo(6, -MateValue, MateValue, v);
      ReportBestMove();
      EndSearch();
      return;
    }

    e.ScoreDropped = false;
    e.PrevScore = -MateValue;

    // PV hash: the stored result of an earlier search may answer at once.
    const PvHashEntry* found = nullptr;
    const PvHashEntry* bucket = PvHashBucket(Current->key);
    for (int i = 0; i < 4 && !found; i++)
      if (bucket[i].key32 == u32(Current->key) && IsPseudoLegal<Us>(bucket[i].move) && bucket[i].move == e.BestMove)
        found = bucket + i;
    if (found && found->depth > 0 && e.MultiPV == 1) {
      const int d = found->depth, s = found->value, eb = found->exclusion_bound, ed = found->exclusion_depth;
      e.BestScore = s;
      e.PrevScore = s;
      if (e.PVHashOption) {
        SearchInfo(d / 2, -MateValue, MateValue, s);
        startDepth = (d + 2) & ~1;
      }
      if (d >= e.LastDepth - 8 && !e.Infinite) {
        i64 estimate = d >= e.LastDepth ? i64(e.LastIterationTime)
                                        : i64(std::pow(0.5, double(e.LastDepth - d) / 2.0) * e.LastIterationTime);
        if (estimate < 0) estimate = 0;
        i64 limit = e.SoftLimit;
        if (ed >= d - (d / 2 < 12 ? d / 2 : 12) && eb < s - 10)
          limit = eb < s - 20 ? i64(e.SoftLimit) * 20 / 100 : i64(e.SoftLimit) * 30 / 100;
        if (estimate >= limit) {
          e.LastDepth = 128;
          e.LastIterationTime = 0;
          ReportBestMove();
          EndSearch();
          return;
        }
      }
    }

    for (int depth = startDepth; depth < e.DepthLimit; depth += 2) {
      ClearPlyStack();
      e.FirstMoveFailedLow = false;
      e.BestMoveStable = true;
      e.BestMoveChanged = false;
      e.SingularLevel = 0;
      int v;
      if (e.MultiPV > 1) {
        v = MultiPVRootSearch<Us>(depth);
      } else if (depth / 2 < 7 || !e.AspirationOption) {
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
            if (depth + 2 < e.DepthLimit) depth += 2;
            e.LastIterationTime = ElapsedMs();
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
      InputPoll(false);
    }
  } catch (const SearchAbort&) {
    // Abort point: back to the root with the best move found so far.
    RestoreRootPosition();
    EndSearch();
    ReportBestMove();
    return;
  }

  EndSearch();
  if (e.Infinite && e.DepthLimit >= 128) return;
  ReportBestMove();
}

template void BuildRootMoves<White>();
template void BuildRootMoves<Black>();
template int RootSearch<White>(int, int, int);
template int RootSearch<Black>(int, int, int);
template int MultiPVRootSearch<White>(int);
template int MultiPVRootSearch<Black>(int);
template void IterativeDeepening<White>();
template void IterativeDeepening<Black>();

void IterativeDeepening() {
  ForColour(Current->turn, [&]<int Us>() { IterativeDeepening<Us>(); });
}
void BuildRootMoves() {
  ForColour(Current->turn, [&]<int Us>() { BuildRootMoves<Us>(); });
}
int RootSearch(int alpha, int beta, int depth) {
  return ForColour(Current->turn, [&]<int Us>() { return RootSearch<Us>(alpha, beta, depth); });
}
int MultiPVRootSearch(int depth) {
  return ForColour(Current->turn, [&]<int Us>() { return MultiPVRootSearch<Us>(depth); });
}
