// The epd command: every position of a file searched for a fixed time, with a
// line per position giving the depth reached, the mean depth so far and the
// speed so far.
#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/fen.h"
#include "driver/commands.h"
#include "eval/evaluate.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/timeman.h"

namespace {

constexpr int MaxPositions = 4000;
char LineBuffer[65536];

// Reads one line into LineBuffer without its line end; the part of a longer
// line beyond the buffer is skipped.  False at the end of the file.
bool ReadLine(FILE* file) {
  if (!fgets(LineBuffer, sizeof LineBuffer, file)) return false;
  char* end = strchr(LineBuffer, '\n');
  if (end) {
    *end = 0;
  } else {
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n') {
    }
  }
  return true;
}

}  // namespace

void RunEpdTest(int ms, FILE* file) {
  SearchLimitsRecord& l = SearchLimits;
  // The root moves and limits of an earlier go do not restrict the test
  // positions, and a go that waited for its answer is not answered with a
  // test position's move.
  ResetSearchLimits();
  // No info or bestmove lines during the test; the searches after it print again.
  const bool verbose = SearchOutput.Verbose;
  SearchOutput.Verbose = false;
  int positions = 0;
  i64 depthSum = 0;
  i64 nodes = 0;
  i64 time = 1;

  int c = fgetc(file);
  if (c == EOF) {
    printf("Empty file\n");
    fflush(stdout);
    fclose(file);
    SearchOutput.Verbose = verbose;
    return;
  }
  ungetc(c, file);

  while (positions < MaxPositions && ReadLine(file)) {
    // A line that is no usable position is passed over (the board stays valid).
    if (!ReadFenForSearch(LineBuffer)) continue;
    Evaluate();
    BuildRootMoves();

    l.Infinite = false;
    l.SoftLimit = 100000000;
    l.HardLimit = ms;
    l.MoveTimeGiven = true;
    l.DepthLimit = 127;
    l.Stop = false;
    ResetNodeTotals();
    LastPollNodes = 0;
    positions++;
    l.StartTick = TickCount();

    SaveRootPosition();
    try {
      for (int depth = 4; depth <= 126; depth += 2) {
        RootStats.LastDepth = depth;
        l.Searching = true;
        SetSearchActive(true);
        RootSearch(-32760, 32760, depth);
      }
    } catch (const SearchAbort&) {
      RestoreRootPosition();
      l.Searching = false;
      SetSearchActive(false);
      nodes += i64(TotalNodes());
      time += i64(SearchTime());
      const int reached = RootStats.LastDepth / 2;
      depthSum += reached;
      printf("Position %d: %d [%f, %lld]\n", positions, reached, double(depthSum) / positions,
             (long long)(nodes * 1000 / time));
      fflush(stdout);
      continue;
    }
    l.Searching = false;
    SetSearchActive(false);
  }
  fclose(file);
  SearchOutput.Verbose = verbose;
}
