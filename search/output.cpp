// The search's info lines and its closing bestmove line, with the principal
// variation rebuilt from the hash tables; the search's clock.
#include "search/output.h"

#include <cstdio>
#include <cstring>

#include "core/attacks.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/picker.h"
#include "eval/evaluate.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"

SearchOutputRecord SearchOutput;
i32 MultiPVList[MultiPVListSize];
Move PVLine[65];
i32 PVLength;
i32 PVCapacity;

namespace {

// Plays a move taken from a hash entry only when it is possible here: a
// 32-bit key match can be a collision and hand over any move word.  Current
// must have been evaluated (the move tests read its attack sets).
bool MakeIfPlayable(int move) {
  const int us = Current->turn;
  if (move == 0 || !IsPseudoLegal(move) || !PassesLegalityFilter(move)) return false;
  MakeMove(move);
  if (KingAttacked(us)) {
    UnmakeMove(move);
    return false;
  }
  return true;
}

// The new position repeats one 4, 6, 8, ... plies back.
bool Repeated() {
  const PlyState* st = Current;
  if (st->reversible <= 4) return false;
  for (int d = 4; d < st->reversible && d <= HistoryCount; d += 2)
    if (KeyHistory[HistoryCount - d] == st->key) return true;
  return false;
}

// PVLine as text: moves separated by single spaces.
const char* VariationText() {
  static char text[64 * 6 + 1];
  char* p = text;
  *p = 0;
  for (int i = 0; i < 64 && PVLine[i]; i++) {
    if (i) *p++ = ' ';
    MoveToString(PVLine[i], p);
    p += strlen(p);
  }
  return text;
}

struct Speed {
  long long nodes, nps;
  unsigned ms;  // since go
};

Speed NodesAndSpeed() {
  const u64 nodes = TotalNodes();
  const u32 ms = SearchTime();
  return {(long long)nodes, (long long)NodesPerSecond(nodes, ms), ms};
}

}  // namespace

u32 SearchTime() { return u32(TickCount() - u32(SearchOutput.StartTick)); }

i64 NodesPerSecond(u64 nodes, u32 ms) { return ms ? i64(nodes * 1000 / ms) : 0; }

void PrintDepth(int depth) {
  printf("info depth %d\n", depth / 2);
  fflush(stdout);
}

void SetPendingMove(int move, int number) {
  SearchOutputRecord& out = SearchOutput;
  if (!out.Verbose) return;
  char text[8];
  MoveToString(move, text);
  snprintf(out.PendingText, sizeof out.PendingText, "info currmove %s currmovenumber %d\n", text, number);
}

void FlushPendingMove(u32 now, int elapsed) {
  SearchOutputRecord& out = SearchOutput;
  if (!out.Verbose || elapsed <= 5000 || int(u32(now - u32(out.LastFlushTick))) <= 1000) return;
  out.LastFlushTick = now;
  if (out.PendingText[0]) {
    fputs(out.PendingText, stdout);
    out.PendingText[0] = 0;
    fflush(stdout);
  }
}

ScoreText ScoreToText(int score) {
  if (score > 30000) return {"mate ", (32761 - score) / 2};
  if (score < -30000) return {"mate ", -((score + 32761) / 2)};
  return {"cp ", score};
}

void ExtractPV() {
  const int wanted = PVCapacity < 64 ? PVCapacity : 64;
  if (PVLength < 0 || PVLength > 64) PVLength = 64;
  // The walk also ends where the ply stack would run out.
  if (PVLength >= wanted || Ply() >= StackSize - 1) {
    PVLine[PVLength] = 0;
    return;
  }

  // The deepest lower bound's move, unless the PV hash knows a deeper one.
  const u64 key = Current->key;
  const u32 key32 = u32(key);
  int move = 0, depth = -256;
  if (HashTable) {
    const HashEntry* bucket = HashBucket(key);
    for (int i = 0; i < 4; i++)
      if (bucket[i].key32 == key32 && bucket[i].move && bucket[i].low_depth > depth) {
        move = bucket[i].move;
        depth = bucket[i].low_depth;
      }
  }
  if (PvHashTable) {
    const PvHashEntry* bucket = PvHashBucket(key);
    for (int i = 0; i < 4; i++)
      if (bucket[i].key32 == key32 && bucket[i].move && bucket[i].depth > depth) {
        move = bucket[i].move;
        depth = bucket[i].depth;
      }
  }

  Evaluate();
  if (!MakeIfPlayable(move)) {
    PVLine[PVLength] = 0;
    return;
  }
  PVLine[PVLength++] = Move(move);
  // Repetition stop
  if (Repeated())
    PVLine[PVLength] = 0;
  else
    ExtractPV();
  UnmakeMove(move);
}

void SearchInfo(int depth, int alpha, int beta, int score, int first) {
  if (!SearchOutput.Verbose) return;
  // Plies reached since the root move's search began: the root search zeroes
  // the stack, so the evaluated records are the ones with attack sets.
  int seldepth = 0;
  while (seldepth < 126 && StateStack[seldepth + 1].att[0] != 0) seldepth++;

  PVCapacity = 64;
  if (first == 0) return;
  PVLine[0] = Move(first);
  MakeMove(first);
  PVLength = 1;
  ExtractPV();
  UnmakeMove(first);

  const ScoreText s = ScoreToText(score);
  const Speed speed = NodesAndSpeed();
  const char* bound = score >= beta ? " lowerbound" : score <= alpha ? " upperbound" : "";
  printf("info depth %d seldepth %d score %s%d%s nodes %lld nps %lld time %u pv %s\n", depth, seldepth, s.prefix,
         s.value, bound, speed.nodes, speed.nps, speed.ms, VariationText());
  fflush(stdout);
}

void MultiPVInfo(const i32* lines, int count, int depth, int searchedIndex) {
  if (!SearchOutput.Verbose) return;
  for (int i = 0; i < count && i < MultiPVListSize && lines[i] != 0; i++) {
    const int m = MultiPVMove(lines[i]);
    const int score = MultiPVScore(lines[i]);
    PVCapacity = 63;
    PVLength = 0;
    memset(PVLine, 0, sizeof PVLine);
    MakeMove(m);
    ExtractPV();
    UnmakeMove(m);
    memmove(PVLine + 1, PVLine, 64 * sizeof(Move));
    PVLine[0] = Move(m);

    const ScoreText s = ScoreToText(score);
    const Speed speed = NodesAndSpeed();
    printf("info multipv %d depth %d score %s%d nodes %lld nps %lld time %u pv %s\n", i + 1,
           i > searchedIndex ? depth - 1 : depth, s.prefix, s.value, speed.nodes, speed.nps, speed.ms,
           VariationText());
    fflush(stdout);
  }
}

void PrintBestMove(Move best, int score) {
  if (!SearchOutput.Verbose) return;
  const ScoreText s = ScoreToText(score);
  if (best == 0) {
    // No legal move: mated (mate 0) or stalemated (cp 0).
    printf("info depth 0 score %s%d\nbestmove 0000\n", s.prefix, s.value);
    fflush(stdout);
    return;
  }
  const Speed speed = NodesAndSpeed();
  printf("info nodes %lld time %u score %s%d\n", speed.nodes, speed.ms, s.prefix, s.value);
  fflush(stdout);

  // The ponder move: the hash move after the best move.  The best move of an
  // earlier search may not fit a position set up since; then there is none.
  Current = StateStack;
  Evaluate();
  int ponder = 0;
  if (MakeIfPlayable(best)) {
    PVCapacity = 1;
    PVLength = 0;
    ExtractPV();
    ponder = PVLine[0];
    UnmakeMove(best);
  }
  char bestText[8], reply[8];
  MoveToString(best, bestText);
  if (ponder) {
    MoveToString(ponder, reply);
    printf("bestmove %s ponder %s\n", bestText, reply);
  } else {
    printf("bestmove %s\n", bestText);
  }
  fflush(stdout);
}

void PrintInfoString(const char* text) {
  if (!SearchOutput.Verbose) return;
  printf("info string %s\n", text);
  fflush(stdout);
}
