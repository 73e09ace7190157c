// Time management: the limits of the running search, the CPUTime clock banks,
// the time check, the PV-hash time shortcut and the input poll that applies
// them from inside the search.
#pragma once
#include "core/types.h"

// What go asked of the running search; the command loop fills it.
struct SearchLimitsRecord {
  volatile bool Stop = false;       // the running search must end
  volatile bool Searching = false;  // a search started by go (or the EPD test) is running
  bool Infinite = false;            // no time limit applies
  bool MoveTimeGiven = false;       // go carried movetime
  bool SearchMovesGiven = false;    // go carried searchmoves: the root takes only SearchMoves
  Move SearchMoves[256] = {};
  i32 SearchMoveCount = 0;
  i32 HardLimit = 0;                // ms
  i32 SoftLimit = 0;                // ms
  i32 DepthLimit = 0;               // half-plies
  i64 NodeLimit = 0;                // go nodes: stop once the node total reaches it (0: none)
  i32 MateLimit = 0;                // go mate: stop once a mate in this many moves is proven (0: none)
  bool Pondering = false;           // go ponder, until ponderhit
  bool AnswerPending = false;       // the search ended by itself and waits for stop or ponderhit
  i64 StartTick = 0;                // tick when go arrived (32-bit tick)
};

extern SearchLimitsRecord SearchLimits;

// The limits of no search: not stopped, not searching, untimed, every root
// move, no depth, node or mate limit (128 half-plies), no go waiting for its
// answer.  StartTick is kept.
void ResetSearchLimits();

// The clock words of a go line (ms; 0 when not given).
struct GoClock {
  i64 wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
  bool ponder = false;
};

// Plies searched when a timed search has nothing left to plan with.
constexpr int EmergencyDepth = 4;

// HardLimit and SoftLimit from the own side's clock less the Move Overhead
// option (the banks' when the CPUTime option is on; the banks are first filled
// from the clock itself), after the go line's words set Infinite and
// MoveTimeGiven; pondering searches untimed.  The hard limit never exceeds the
// clock less the overhead; with next to nothing left after it and the reserve
// the hard limit is 0 and a timed search goes at most EmergencyDepth plies
// deep.
void SetTimeLimits(const GoClock& clock);

// Milliseconds since go arrived.
u32 SearchTime();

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

// Both banks unset.
void ResetClockBanks();
// After a search: the bank loses the time used and gains the increment
// (never below the increment); a bank still unset stays unset.
void ChargeClockBank();

// Thrown by InputPoll to abandon the running search; caught at the search's
// abort point (iterative deepening, or the EPD test).
struct SearchAbort {};

// Nodes at the last input poll made by a search.
extern i64 LastPollNodes;
// The searches poll the input once this many nodes have passed since the last poll.
constexpr i64 NodesBetweenPolls = 16384;

// go nodes, in the master at every node: every NodesBetweenLimitChecks of
// its own nodes the total of all processes is compared with the limit, and
// the next poll comes at once when it is reached.
constexpr i64 NodesBetweenLimitChecks = 64;
void NodeLimitCheck();

// Installed by the command loop: executes the commands waiting on standard
// input, returning once one of them sets Stop.  Without one, nothing is read.
extern void (*ExecuteWaitingCommands)();

// During a search: runs the waiting commands, prints the current-move line
// now and then, and throws SearchAbort when Stop is set, time is up or the
// node limit is reached.
void InputPoll(bool hardOnly);
