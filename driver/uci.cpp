// The UCI command loop and the option handler.
#include "driver/uci.h"

#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "driver/commands.h"
#include "driver/engine.h"
#include "parallel/process.h"
#include "parallel/shared.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/timeman.h"

namespace {

void PrintLine(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

void UciCommand() {
  const ProcessRoleRecord& role = ProcessRole;
  int maxProcesses = role.ProcessorCount < 16 ? role.ProcessorCount : 16;
  printf("id name Vesk V375 x64\n");
  printf("id author Marvoleth\n");
  printf("option name Hash type spin min 1 max 65536 default 16\n");
  printf("option name Ponder type check default false\n");
  printf("option name MultiPV type spin min 1 max 64 default 1\n");
  printf("option name Clear Hash type button\n");
  printf("option name Threads type spin min 1 max %d default %d\n", maxProcesses, role.ProcessCount);
  printf("option name PV Hash type check default true\n");
  printf("option name Aspiration window type check default true\n");
  printf("option name Large memory pages type check default true\n");
  printf("option name Move Overhead type spin min 0 max %d default %d\n", MaxMoveOverhead,
         DefaultMoveOverhead);
  PrintLine("uciok\n");
  if (!SearchLimits.Searching) {
    AnswerWaitingGo();
    NewGame(true);
  }
}

// A reset asked for during a search happens once the search has unwound.
void RunPendingNewGame() {
  if (!NewGamePending || SearchLimits.Searching) return;
  SearchLimits.Stop = false;
  NewGame(true);
}

// ucinewgame and Clear Hash: never reset underneath a running search.
void RequestNewGame(bool stopSearch) {
  if (SearchLimits.Searching) {
    if (stopSearch) SearchLimits.Stop = true;
    NewGamePending = true;
    return;
  }
  if (stopSearch) SearchLimits.Stop = false;
  // A go waiting for stop is answered before the reset forgets it.
  AnswerWaitingGo();
  NewGame(true);
}

void PonderHit() {
  SearchLimitsRecord& l = SearchLimits;
  l.Pondering = false;
  bool stop = l.Stop;
  if (RootHasSingleMove()) stop = true;
  l.Infinite = false;
  if (TimeCheck(RootStats.LastIterationTime, false)) stop = true;
  l.Stop = stop;
  if (!l.Searching) AnswerWaitingGo();
}

void EpdCommand(const char* line) {
  AnswerWaitingGo();  // the test's searches reset the limits
  // The number starts at the fifth character ("epd 1000"); a shorter line has none.
  int ms = strlen(line) >= 4 ? ParseDecimal(line + 4) : 0;
  FILE* file = fopen("op.epd", "r");
  if (!file) {
    PrintLine("File not found\n");
    return;
  }
  RunEpdTest(ms, file);
  RunPendingNewGame();
}

bool Prefix(const char* line, const char* word) { return strncmp(line, word, strlen(word)) == 0; }

// A setting that needs new hash tables or processes: a go still owed its
// answer gets it first (a running search is answered at its abort point).
[[noreturn]] void Restart() {
  if (!SearchLimits.Searching) AnswerWaitingGo();
  throw RestartRequest{};
}

}  // namespace

void SetOptionCommand(const char* line) {
  SearchOptionsRecord& o = SearchOptions;
  const size_t length = strlen(line);
  // The value starts a fixed number of characters after the start of the
  // option's first word ("Hash value 32": 11); past the end it is empty.
  auto valueAt = [&](size_t tokenStart, size_t offset) {
    return tokenStart + offset <= length ? line + tokenStart + offset : line + length;
  };
  auto isTrue = [&](size_t tokenStart, size_t offset) { return *valueAt(tokenStart, offset) == 't'; };

  Words w{line, {}};
  w.Next();  // setoption
  while (w.Next()) {
    const size_t start = size_t(w.start - line);
    auto is = [&](const char* key) { return w.StartsWith(key); };

    if (!SearchLimits.Searching && is("Hash")) {
      i64 v = ParseDecimal(valueAt(start, 11));
      v = v < 1 ? 1 : v > 65536 ? 65536 : v;
      if (!RequestHashSize(v)) return;
      Restart();
    }
    if (is("Threads")) {
      i32 v = ParseDecimal(valueAt(start, 14));
      if (v == ProcessRole.ProcessCount) return;
      ReallocateHash = false;
      ProcessRole.RequestedProcessCount = v < 1 ? 1 : v > 16 ? 16 : v;
      Restart();
    }
    if (is("MultiPV")) {
      SearchLimits.Stop = true;
      o.MultiPV = ParseDecimal(valueAt(start, 14));
      return;
    }
    if (is("Ponder")) {
      o.PonderOption = isTrue(start, 13);
      return;
    }
    if (is("Clear")) {
      RequestNewGame(false);
      return;
    }
    if (is("CPUTime")) {
      o.CPUTimeOption = isTrue(start, 14);
      return;
    }
    if (is("PV")) {
      o.PVHashOption = isTrue(start, 14);
      return;
    }
    if (is("Large")) {
      const bool large = isTrue(start, 25);
      if (large == LargePages) return;
      LargePages = large;
      ReallocateHash = true;
      Restart();
    }
    if (is("Aspiration")) {
      o.AspirationOption = isTrue(start, 24);
      return;
    }
    if (is("Move")) {  // "Move Overhead value 30": the number at 20
      const i32 v = ParseDecimal(valueAt(start, 20));
      o.MoveOverhead = v < 0 ? 0 : v > MaxMoveOverhead ? MaxMoveOverhead : v;
      return;
    }
  }
}

void ExecuteCommand(const char* line) {
  SearchLimitsRecord& l = SearchLimits;
  if (IsExactWord(line, "uci")) {
    UciCommand();
  } else if (IsExactWord(line, "ucinewgame")) {
    RequestNewGame(true);
  } else if (IsExactWord(line, "isready")) {
    PrintLine("readyok\n");
  } else if (Prefix(line, "position")) {
    if (!l.Searching) PositionCommand(line);
  } else if (Prefix(line, "go")) {
    if (!l.Searching) {
      GoCommand(line);
      RunPendingNewGame();
    }
  } else if (Prefix(line, "setoption")) {
    SetOptionCommand(line);
  } else if (IsExactWord(line, "stop")) {
    l.Stop = true;
    if (!l.Searching) AnswerWaitingGo();
  } else if (IsExactWord(line, "ponderhit")) {
    PonderHit();
  } else if (IsExactWord(line, "quit")) {
    EndChildren();
    ExitProgram(0);
  } else if (Prefix(line, "epd")) {
    // A test run inside a running search would set up positions underneath it.
    if (!l.Searching) EpdCommand(line);
  }
}

void ExecuteWaitingInput() {
  while (InputWaiting()) {
    ReadCommand();
    if (SearchLimits.Stop) return;
  }
}

void ReadCommand() {
  // A command read by the input poll during a search gets its own buffer, so
  // the line of the go command that started the search stays intact.
  static char buffers[2][InputLineSize];
  static int depth = 0;
  char* line = buffers[depth > 0 ? 1 : 0];
  bool tooLong = false;
  if (!ReadInputLine(line, InputLineSize, &tooLong)) ExitProgram(0);
  if (tooLong) return;
  struct Nesting {
    Nesting() { depth++; }
    ~Nesting() { depth--; }
  } nesting;
  ExecuteCommand(line);
}
