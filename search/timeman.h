// Time management: the search options and the root statistics it reads, the
// limits of the running search, the CPUTime clock banks, the time check, the
// PV-hash time shortcut, and the input poll that applies them from inside the
// search, with its node schedule.
#pragma once
#include "core/board.h"
#include "core/types.h"

// The settings of setoption that the searches and their time management read.
constexpr i32 DefaultMoveOverhead = 10;  // ms; option Move Overhead, 0..5000
constexpr i32 MaxMoveOverhead = 5000;

struct SearchOptionsRecord {
  i32 MultiPV = 1;  // lines searched in analysis (1 on the first new game)
  bool PonderOption = false;
  bool CPUTimeOption = false;
  bool PVHashOption = true;
  bool AspirationOption = true;
  // ms taken off the own clock before planning: the time between the GUI's
  // clock and the engine's (process wake-up, pipes, a busy machine).
  i32 MoveOverhead = DefaultMoveOverhead;
};

extern SearchOptionsRecord SearchOptions;

// What the running (or last) search learnt at the root; the time check reads
// it.  The defaults are those of no search (a new game).
struct RootStatsRecord {
  Move BestMove = 0;
  i32 BestScore = 0;
  i32 PrevScore = 0;               // score of the last finished iteration
  i32 Depth = 0;                   // depth of the iteration searched last (half-plies)
  i32 LastDepth = 128;             // depth of the last finished iteration (128: no previous search)
  i32 LastIterationTime = 0;       // ms since go when it ended
  bool ScoreDropped = false;       // the last iteration scored 50 below the one before
  bool FirstMoveFailedLow = false;
  bool BestMoveChanged = false;
  bool BestMoveStable = false;
  bool Abandoned = false;          // the search ended at its abort point (stop, or a limit)
  i32 SingularLevel = 0;           // 0..2: how clearly the first move stood out
};

extern RootStatsRecord RootStats;

// The statistics of no search (a new game); PrevScore is kept.
void ResetRootStats();

// The searches poll the input once PollInterval nodes have passed since the
// last poll: NodesBetweenPolls, or fewer for a short hard limit (about one
// poll for every 1/128 of it, at least FewestNodesBetweenPolls apart at
// about a million nodes a second), so that a move on a low clock ends near
// its limit instead of at the next poll's.
constexpr i64 NodesBetweenPolls = 16384;
constexpr i64 FewestNodesBetweenPolls = 1024;
constexpr i64 PollNodesPerHardMs = 128;

// What the caller (go, the EPD test, the benchmark) asks of the running
// search.  The defaults are the limits of no search: not stopped, not
// searching, untimed, every root move, no depth, node or mate limit (128
// half-plies), no go waiting for its answer.
struct SearchLimitsRecord {
  volatile bool Stop = false;       // the running search must end
  volatile bool Searching = false;  // a search is running (go, the EPD test, the benchmark)
  bool Infinite = true;             // no time limit applies
  bool InfiniteGiven = false;       // go carried infinite: answered only at stop, whatever its limits
  bool LimitReached = false;        // the search ended at its own limit (time, nodes, a proven mate)
  bool MoveTimeGiven = false;       // go carried movetime
  bool SearchMovesGiven = false;    // go carried searchmoves: the root takes only SearchMoves
  Move SearchMoves[256] = {};
  i32 SearchMoveCount = 0;
  i32 HardLimit = 0;                // ms
  i32 SoftLimit = 0;                // ms
  i32 FirstDepth = 2;               // half-plies of the first iteration
  i32 DepthLimit = 128;             // half-plies: iterations stay below it
  i64 NodeLimit = 0;                // go nodes: stop once the node total reaches it (0: none)
  i32 MateLimit = 0;                // go mate: stop once a mate in this many moves is proven (0: none)
  bool Pondering = false;           // go ponder, until ponderhit
  bool AnswerPending = false;       // the search ended by itself and waits for stop or ponderhit
  i64 PollInterval = NodesBetweenPolls;  // nodes between input polls
  bool PollInput = true;            // the searches poll the input (not when nothing waits on it)
  // Every iteration from FirstDepth below DepthLimit, each in a full window
  // and for one line: no answer from the tables or for a single reply, no
  // aspiration window, nothing checked between the iterations (only the hard
  // limit, at the polls inside them).  The EPD test and the benchmark.
  bool FixedIterations = false;
  bool AnswersGo = true;            // the result answers a go (bestmove line, clock bank, wait for stop)
};

extern SearchLimitsRecord SearchLimits;

// The limits of no search.
void ResetSearchLimits();

// The clock words of a go line (ms; 0 when not given).
struct GoClock {
  i64 wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
  bool ponder = false;
};

// Plies searched when a timed search has nothing left to plan with.
constexpr int EmergencyDepth = 4;

// Moves a clock without movestogo is planned to last.
constexpr int ExpectedMoves = 29;

// The lag the GUI's clock shows: between two timed goes of the same side the
// clock fell by more than the engine's own time for the move (clock before +
// increment - clock now - own time).  Lag is a smoothed estimate of it (half
// way to a larger measure, a quarter of the way to a smaller one, a negative
// one counting as 0), bounded by MaxClockLag; a new game resets it.
constexpr i32 MaxClockLag = 1000;  // ms
constexpr i32 MaxLagSample = 4 * MaxClockLag;
struct ClockLagRecord {
  i64 LastClock = -1;     // own clock at the last timed go (-1: none to compare with)
  i64 LastIncrement = 0;  // its increment
  i32 LastSide = 0;       // the side it was for
  i64 LastUsed = -1;      // ms from that go to its bestmove (-1: not answered)
  i32 Lag = 0;            // ms
};

extern ClockLagRecord ClockLag;

// The answer to the last go came after ms milliseconds.
void RecordMoveTime(i64 ms);

// The limits' HardLimit and SoftLimit from the own side's clock (the banks' when the
// CPUTime option is on; the banks are first filled from the clock itself),
// after the go line's words set Infinite and MoveTimeGiven; pondering searches
// untimed.  Each move still expected in the period (movestogo, else
// ExpectedMoves) is charged the Move Overhead and the measured lag before the
// reserve and the shares are taken, so that the base time lasts when every
// move costs that much beyond its search.  The hard limit never exceeds the
// clock less one such charge; with next to nothing left after the charges and
// the reserve the hard limit is 0 and a timed search goes at most
// EmergencyDepth plies deep.
void SetTimeLimits(SearchLimitsRecord& limits, const GoClock& clock);

// True when the search should stop now (elapsed ms since go).
bool TimeCheck(int elapsed, bool hardOnly);

// A PV-hash result found at the root (score searched to depth, with the
// singular test stored beside it) answers the search at once: the last
// search went about as deep and its iteration time says the next one would
// not fit the soft limit.
bool PvHashResultSuffices(int depth, int score, int exclusionBound, int exclusionDepth);

// CPUTime bookkeeping: own clock and increment as go gave them (/10) until
// the option replaces the clock by them; each search's time is charged.
constexpr i32 BankUnset = 0x1FFFFFFF;  // no go since the new game
struct ClockBankRecord {
  i32 ClockBank = BankUnset;
  i32 IncrementBank = BankUnset;
};

extern ClockBankRecord ClockBanks;

// Both banks unset, and no clock lag measured (a new game).
void ResetClockBanks();
// After a search: the bank loses the time used and gains the increment
// (never below the increment); a bank still unset stays unset.
void ChargeClockBank();

// Thrown by InputPoll to abandon the running search; caught at the search's
// abort point in iterative deepening.
struct SearchAbort {};

// The node schedule of the input polls.  A search restarts it as it starts
// (pollInput false: no poll at all, for a search nothing waits on).
void StartPollSchedule(bool pollInput);
// In the master at every node: true when the searches should poll now, once
// PollInterval of its own nodes have passed since the last poll.  Under go
// nodes, every NodesBetweenLimitChecks of its own nodes the total of all
// processes is compared with the limit, and the poll comes at once when it
// is reached.
constexpr i64 NodesBetweenLimitChecks = 64;
inline bool PollDue();

// The schedule's state, written only by the two functions above.
struct PollScheduleRecord {
  i64 LastPollNodes = 0;  // this process's nodes at the last poll
};
extern PollScheduleRecord PollSchedule;
void NodeLimitCheck();  // go nodes: brings the poll forward once the total is reached

inline bool PollDue() {
  if (SearchLimits.NodeLimit) NodeLimitCheck();
  if (i64(Nodes) <= PollSchedule.LastPollNodes + SearchLimits.PollInterval) return false;
  PollSchedule.LastPollNodes = i64(Nodes);
  return true;
}

// Installed by the command loop: executes the commands waiting on standard
// input, returning once one of them sets Stop.  Without one, nothing is read.
extern void (*ExecuteWaitingCommands)();

// During a search: runs the waiting commands, prints the current-move line
// now and then, and throws SearchAbort when Stop is set, time is up or the
// node limit is reached.
void InputPoll(bool hardOnly);

// Ends the running search at one of its own limits (LimitReached, Stop,
// SearchAbort): a go infinite then still waits for stop.
[[noreturn]] void AbandonAtLimit();
