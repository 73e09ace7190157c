// The UCI command loop and the option handler.
#include "driver/uci.h"

#include <cstdio>
#include <cstring>

#include "driver/commands.h"
#include "driver/engine.h"
#include "driver/search.h"
#include "platform/platform.h"

i32 ParseDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  i64 v = 0;
  while (*p >= '0' && *p <= '9') {
    if (v <= i64(1) << 32) v = v * 10 + (*p - '0');
    p++;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return i32(v);
}

namespace {

void PrintLine(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

void UciCommand() {
  const EngineStateRecord& e = EngineState;
  int maxProcesses = e.ProcessorCount < 16 ? e.ProcessorCount : 16;
  printf("id name Vesk V375 x64\n");
  printf("id author Marvoleth\n");
  printf("option name Hash type spin min 1 max 65536 default 16\n");
  printf("option name Ponder type check default false\n");
  printf("option name MultiPV type spin min 1 max 64 default 1\n");
  printf("option name Clear Hash type button\n");
  printf("option name Threads type spin min 1 max %d default %d\n", maxProcesses, e.ProcessCount);
  printf("option name PV Hash type check default true\n");
  printf("option name Aspiration window type check default true\n");
  printf("option name Large memory pages type check default true\n");
  PrintLine("uciok\n");
  if (!EngineState.Searching) NewGame(true);
}

// A reset asked for during a search happens once the search has unwound.
void RunPendingNewGame() {
  if (!NewGamePending || EngineState.Searching) return;
  EngineState.Stop = false;
  NewGame(true);
}

// ucinewgame and Clear Hash: never reset underneath a running search.
void RequestNewGame(bool stopSearch) {
  if (EngineState.Searching) {
    if (stopSearch) EngineState.Stop = true;
    NewGamePending = true;
    return;
  }
  if (stopSearch) EngineState.Stop = false;
  NewGame(true);
}

void PonderHit() {
  EngineStateRecord& e = EngineState;
  bool stop = e.Stop;
  if (RootHasSingleMove()) stop = true;
  e.Infinite = false;
  if (TimeCheck(e.LastIterationTime, false)) stop = true;
  e.Stop = stop;
  if (!e.Searching) ReportBestMove();
}

void EpdCommand(const char* line) {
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

}  // namespace

void SetOptionCommand(const char* line) {
  EngineStateRecord& e = EngineState;
  const size_t length = strlen(line);
  // The value starts a fixed number of characters after the start of the
  // option's first word ("Hash value 32": 11); past the end it is empty.
  auto valueAt = [&](size_t tokenStart, size_t offset) {
    return tokenStart + offset <= length ? line + tokenStart + offset : line + length;
  };
  auto isTrue = [&](size_t tokenStart, size_t offset) { return *valueAt(tokenStart, offset) == 't'; };

  size_t pos = 0;
  bool first = true;
  while (pos < length) {
    while (pos < length && line[pos] == ' ') pos++;
    if (pos >= length) break;
    const size_t start = pos;
    while (pos < length && line[pos] != ' ') pos++;
    if (first) {  // the word setoption itself
      first = false;
      continue;
    }
    const size_t tokenLength = pos - start;
    auto is = [&](const char* key) {
      size_t n = strlen(key);
      return tokenLength >= n && memcmp(line + start, key, n) == 0;
    };

    if (!e.Searching && is("Hash")) {
      i64 v = ParseDecimal(valueAt(start, 11));
      v = v < 1 ? 1 : v > 65536 ? 65536 : v;
      i64 mb = 1;
      while (mb * 2 <= v) mb *= 2;
      const i64 entries = mb * 65536;
      if (entries == e.HashEntries) return;
      e.HashEntries = entries;
      e.ReallocateHash = true;
      e.HashMask = entries - 4;
      throw RestartRequest{};
    }
    if (is("Threads")) {
      i32 v = ParseDecimal(valueAt(start, 14));
      if (v == e.ProcessCount) return;
      e.ReallocateHash = false;
      e.RequestedProcessCount = v < 1 ? 1 : v > 16 ? 16 : v;
      throw RestartRequest{};
    }
    if (is("MultiPV")) {
      e.Stop = true;
      e.MultiPV = ParseDecimal(valueAt(start, 14));
      return;
    }
    if (is("Ponder")) {
      e.PonderOption = isTrue(start, 13);
      return;
    }
    if (is("Clear")) {
      RequestNewGame(false);
      return;
    }
    if (is("CPUTime")) {
      e.CPUTimeOption = isTrue(start, 14);
      return;
    }
    if (is("PV")) {
      e.PVHashOption = isTrue(start, 14);
      return;
    }
    if (is("Large")) {
      const bool large = isTrue(start, 25);
      if (large == e.LargePages) return;
      e.LargePages = large;
      e.ReallocateHash = true;
      throw RestartRequest{};
    }
    if (is("Aspiration")) {
      e.AspirationOption = isTrue(start, 24);
      return;
    }
  }
}

void ExecuteCommand(const char* line) {
  EngineStateRecord& e = EngineState;
  if (strcmp(line, "uci") == 0) {
    UciCommand();
  } else if (strcmp(line, "ucinewgame") == 0) {
    RequestNewGame(true);
  } else if (strcmp(line, "isready") == 0) {
    PrintLine("readyok\n");
  } else if (Prefix(line, "position")) {
    if (!e.Searching) PositionCommand(line);
  } else if (Prefix(line, "go")) {
    if (!e.Searching) {
      GoCommand(line);
      RunPendingNewGame();
    }
  } else if (Prefix(line, "setoption")) {
    SetOptionCommand(line);
  } else if (strcmp(line, "stop") == 0) {
    e.Stop = true;
    if (!e.Searching) ReportBestMove();
  } else if (strcmp(line, "ponderhit") == 0) {
    PonderHit();
  } else if (strcmp(line, "quit") == 0) {
    // Stopping the children comes with the parallel search.
    ExitProgram(0);
  } else if (Prefix(line, "epd")) {
    // A test run inside a running search would set up positions underneath it.
    if (!e.Searching) EpdCommand(line);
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
