// The epd command: every position of a file searched for a fixed time, with a
// line per position giving the depth reached, the mean depth so far and the
// speed so far.
#include <cstdio>
#include <cstring>

#include "driver/commands.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"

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

  // Each position: iterations of 2, 3, ... plies in full windows until ms
  // have passed (only the hard limit counts).
  SearchLimitsRecord limits;
  limits.Infinite = false;
  limits.MoveTimeGiven = true;
  limits.HardLimit = ms;
  limits.SoftLimit = 100000000;
  limits.FirstDepth = 4;
  limits.DepthLimit = 127;
  limits.FixedIterations = true;
  limits.AnswersGo = false;
  while (positions < MaxPositions && ReadLine(file)) {
    // A line that is no usable position is passed over (the board stays valid).
    if (!ReadFenForSearch(LineBuffer)) continue;
    positions++;
    RunSearch(limits, TickCount());
    // A position whose iterations all finish in time prints no line.
    if (!RootStats.Abandoned) continue;
    nodes += i64(TotalNodes());
    time += i64(SearchTime());
    const int reached = RootStats.Depth / 2;
    depthSum += reached;
    printf("Position %d: %d [%f, %lld]\n", positions, reached, double(depthSum) / positions,
           (long long)(nodes * 1000 / time));
    fflush(stdout);
  }
  fclose(file);
  SearchOutput.Verbose = verbose;
}
