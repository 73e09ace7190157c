// The UCI command loop and the options: one table that uci lists and
// setoption dispatches by.
#include "driver/uci.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "driver/commands.h"
#include "driver/engine.h"
#include "parallel/process.h"
#include "parallel/shared.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/timeman.h"

namespace {

void PrintLine(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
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
  if (l.Searching) SetHelperNodeLimit(l.NodeLimit);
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

// ---- The options: printed by uci, set by setoption

enum class OptionType { Spin, Check, Button };

struct OptionRecord {
  const char* name;
  OptionType type;
  i32 defaultValue;  // a check's is 0 or 1
  i32 minimum, maximum;
  // Stores the value (the text after "value", empty when there is none).
  // False when the setting stays as it was, which an option that restarts
  // the engine then does not.
  bool (*apply)(const OptionRecord& option, const char* value);
  bool restarts;      // a change restarts the engine
  bool duringSearch;  // may be set while a search runs
  bool listed;        // printed by uci (CPUTime is not)
  bool* setting;      // a check's setting
};

i32 Clamped(const OptionRecord& option, i32 v) {
  return v < option.minimum ? option.minimum : v > option.maximum ? option.maximum : v;
}

// A check is on when its value starts with 't'.
bool SetCheck(const OptionRecord& option, const char* value) {
  const bool on = *value == 't';
  if (on == *option.setting) return false;
  *option.setting = on;
  return true;
}

bool SetHash(const OptionRecord& option, const char* value) {
  return RequestHashSize(Clamped(option, ParseDecimal(value)));
}

// Any count up to MaxProcesses is taken, also beyond the processors listed;
// the current count changes nothing.
bool SetThreads(const OptionRecord&, const char* value) {
  const i32 v = ParseDecimal(value);
  if (v == ProcessRole.ProcessCount) return false;
  ReallocateHash = false;
  ProcessRole.RequestedProcessCount = v < 1 ? 1 : v > MaxProcesses ? MaxProcesses : v;
  return true;
}

// Not bounded by the listed maximum; a running search stops.
bool SetMultiPV(const OptionRecord&, const char* value) {
  SearchLimits.Stop = true;
  SearchOptions.MultiPV = ParseDecimal(value);
  return true;
}

bool ClearHash(const OptionRecord&, const char*) {
  RequestNewGame(false);
  return true;
}

// New hash tables on the other kind of pages.
bool SetLargePages(const OptionRecord& option, const char* value) {
  if (!SetCheck(option, value)) return false;
  ReallocateHash = true;
  return true;
}

bool SetMoveOverhead(const OptionRecord& option, const char* value) {
  SearchOptions.MoveOverhead = Clamped(option, ParseDecimal(value));
  return true;
}

using OptionTable = std::array<OptionRecord, 10>;

// In the order uci lists them.  Threads offers the processors this process
// may use (at most MaxProcesses) and shows the current number of processes.
OptionTable Options() {
  using enum OptionType;
  SearchOptionsRecord& o = SearchOptions;
  const ProcessRoleRecord& role = ProcessRole;
  const i32 processors = role.ProcessorCount < MaxProcesses ? role.ProcessorCount : MaxProcesses;
  return {{
      {"Hash", Spin, 16, 1, 65536, SetHash, true, false, true, nullptr},
      {"Ponder", Check, 0, 0, 1, SetCheck, false, true, true, &o.PonderOption},
      {"MultiPV", Spin, 1, 1, 64, SetMultiPV, false, true, true, nullptr},
      {"Clear Hash", Button, 0, 0, 0, ClearHash, false, true, true, nullptr},
      {"Threads", Spin, role.ProcessCount, 1, processors, SetThreads, true, true, true, nullptr},
      {"PV Hash", Check, 1, 0, 1, SetCheck, false, true, true, &o.PVHashOption},
      {"Aspiration window", Check, 1, 0, 1, SetCheck, false, true, true, &o.AspirationOption},
      {"Large memory pages", Check, 1, 0, 1, SetLargePages, true, true, true, &LargePages},
      {"Move Overhead", Spin, DefaultMoveOverhead, 0, MaxMoveOverhead, SetMoveOverhead, false, true, true, nullptr},
      {"CPUTime", Check, 0, 0, 1, SetCheck, false, true, false, &o.CPUTimeOption},
  }};
}

void PrintOptions() {
  for (const OptionRecord& o : Options()) {
    if (!o.listed) continue;
    switch (o.type) {
      case OptionType::Spin:
        printf("option name %s type spin min %d max %d default %d\n", o.name, o.minimum, o.maximum,
               o.defaultValue);
        break;
      case OptionType::Check:
        printf("option name %s type check default %s\n", o.name, o.defaultValue ? "true" : "false");
        break;
      case OptionType::Button:
        printf("option name %s type button\n", o.name);
        break;
    }
  }
}

// The word begins with the first word of name.
bool StartsWithFirstWord(const Words& w, const char* name) {
  return strncmp(w.word, name, strcspn(name, " ")) == 0;
}

// The text after the first word "value" (in any case) that follows the
// current word, from its first non-space; empty when there is none.
const char* ValueAfter(Words w) {
  while (w.Next()) {
    bool isValue = strlen(w.word) == 5;
    for (int i = 0; i < 5 && isValue; i++) isValue = (w.word[i] | 0x20) == "value"[i];
    if (isValue) return SkipSpaces(w.p);
  }
  return w.p;
}

void UciCommand() {
  printf("id name Vesk V375 x64\n");
  printf("id author Marvoleth\n");
  PrintOptions();
  PrintLine("uciok\n");
  if (!SearchLimits.Searching) {
    AnswerWaitingGo();
    NewGame(true);
  }
}

}  // namespace

void SetOptionCommand(const char* line) {
  const OptionTable options = Options();
  Words w{line, {}};
  w.Next();  // setoption
  // The first word that starts with the first word of an option's name picks
  // the option (so "name" is passed over and "PV Hash" is found by "PV").
  while (w.Next()) {
    for (const OptionRecord& option : options) {
      if (!StartsWithFirstWord(w, option.name)) continue;
      if (SearchLimits.Searching && !option.duringSearch) continue;
      if (option.apply(option, ValueAfter(w)) && option.restarts) Restart();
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
