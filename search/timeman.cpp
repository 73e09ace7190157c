// The search options, the root statistics and the limits of a search, the
// CPUTime banks, the time check, and the input poll with its schedule.
#include "search/timeman.h"

#include <cmath>
#include <cstdint>

#include "core/board.h"
#include "parallel/split.h"
#include "platform/platform.h"
#include "search/output.h"

SearchOptionsRecord SearchOptions;
RootStatsRecord RootStats;
SearchLimitsRecord SearchLimits;
ClockBankRecord ClockBanks;
ClockLagRecord ClockLag;
void (*ExecuteWaitingCommands)() = nullptr;
PollScheduleRecord PollSchedule;

namespace {

// The last poll's node count of a search that never polls: far ahead.
constexpr i64 NeverPoll = i64(1) << 62;

i32 ClampToInt(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }

// No measure yet and no lag.
void ResetClockLag() { ClockLag = ClockLagRecord{}; }

// A timed go for side with the own clock and increment: the lag since the
// last one is measured, and the go is kept for the next measure.
void MeasureClockLag(int side, i64 clock, i64 increment) {
  ClockLagRecord& c = ClockLag;
  if (c.LastClock >= 0 && c.LastUsed >= 0 && c.LastSide == side) {
    i64 sample = c.LastClock + c.LastIncrement - clock - c.LastUsed;
    sample = sample < 0 ? 0 : sample > MaxLagSample ? MaxLagSample : sample;
    // Quick to rise, slow to fall: a machine that turns busy costs at once.
    const i64 lag = sample > c.Lag ? (i64(c.Lag) + sample) / 2 : (3 * i64(c.Lag) + sample) / 4;
    c.Lag = i32(lag > MaxClockLag ? MaxClockLag : lag);
  }
  c.LastClock = clock;
  c.LastIncrement = increment;
  c.LastSide = side;
  c.LastUsed = -1;
}

[[noreturn]] void Abandon() {
  SearchLimits.Stop = true;
  throw SearchAbort{};
}

}  // namespace

void ResetRootStats() {
  const i32 prevScore = RootStats.PrevScore;
  RootStats = RootStatsRecord{};
  RootStats.PrevScore = prevScore;
}

void ResetSearchLimits() { SearchLimits = SearchLimitsRecord{}; }

void RecordMoveTime(i64 ms) {
  if (ClockLag.LastClock >= 0 && ClockLag.LastUsed < 0) ClockLag.LastUsed = ms;
}

void SetTimeLimits(SearchLimitsRecord& l, const GoClock& clock) {
  ClockBankRecord& banks = ClockBanks;
  // Pondering: untimed until ponderhit, which switches to the limits below.
  if (clock.ponder) l.Infinite = true;
  l.Pondering = clock.ponder;

  // Own clock
  i64 time = Current->turn == Black ? clock.btime : clock.wtime;
  i64 inc = Current->turn == Black ? clock.binc : clock.winc;

  // The lag of the GUI's clock, from the timed goes it plays at once
  // (a ponder search's own time starts long before the GUI's clock runs).
  if (!l.Infinite && !l.MoveTimeGiven)
    MeasureClockLag(Current->turn, time, inc);
  else
    ClockLag.LastClock = -1;

  i64 movestogo = clock.movestogo;
  if (movestogo != 0) movestogo = movestogo - 1 > 1 ? movestogo - 1 : 1;
  i64 n = movestogo != 0 ? movestogo : ExpectedMoves;
  if (n > ExpectedMoves) n = ExpectedMoves;

  // CPUTime bookkeeping
  if (banks.ClockBank == BankUnset) {
    banks.ClockBank = ClampToInt(time / 10);
    banks.IncrementBank = ClampToInt(inc / 10);
  }
  i64 clockLeft = time;  // what the hard limit may never reach
  if (SearchOptions.CPUTimeOption) {
    time = banks.ClockBank;
    inc = banks.IncrementBank;
    clockLeft = time;
  } else {
    // The GUI's clock runs on between its go and our bestmove for longer than
    // the search itself, on every move: plan only with what is left after
    // that cost for each move the clock must last.  At or below it the limits
    // are 0 and the engine answers at once.
    const i64 charge = i64(SearchOptions.MoveOverhead) + ClockLag.Lag;
    clockLeft = time > charge ? time - charge : 0;
    time = time > n * charge ? time - n * charge : 0;
  }

  // Reserve
  const i64 reserve = time / 2 < 1000 ? time / 2 : 1000;
  time = time - reserve > 0 ? time - reserve : 0;

  i64 hard = time / 3;
  if (hard > clockLeft) hard = clockLeft;
  l.HardLimit = ClampToInt(hard);
  const i64 share = (n * inc + time) / n;
  i64 soft = time < share ? time : share;
  if (SearchOptions.PonderOption) soft = soft * 120 / 100;
  l.SoftLimit = ClampToInt(soft);

  if (l.MoveTimeGiven) {
    l.HardLimit = ClampToInt(clock.movetime);
    l.SoftLimit = ClampToInt(clock.movetime * 100);
  } else if (l.HardLimit == 0 && !l.Infinite) {
    // Next to nothing left to plan with: answer at once.  Time is checked
    // only between iterations and at the polls, which on a busy machine can
    // come later than the increment; a shallow search ends well before that.
    const i32 shallow = 2 * EmergencyDepth + 2;
    if (l.DepthLimit > shallow) l.DepthLimit = shallow;
  }
  if (!l.Infinite || l.Pondering) {  // a ponder search takes these limits at ponderhit
    const i64 interval = i64(l.HardLimit) * PollNodesPerHardMs;
    l.PollInterval = interval < FewestNodesBetweenPolls ? FewestNodesBetweenPolls
                     : interval > NodesBetweenPolls     ? NodesBetweenPolls
                                                        : interval;
  }
}

bool TimeCheck(int elapsed, bool hardOnly) {
  const SearchLimitsRecord& l = SearchLimits;
  const RootStatsRecord& r = RootStats;
  const i64 t = elapsed;
  const i64 soft = l.SoftLimit;
  if (l.Infinite) return false;
  if (elapsed > l.HardLimit) return true;
  if (hardOnly) return false;
  // The next iteration would not finish in time.
  if (2 * t > l.HardLimit && !l.MoveTimeGiven) return true;
  if (r.ScoreDropped) return false;
  if (elapsed > l.SoftLimit) return true;
  if (r.BestMoveChanged || r.FirstMoveFailedLow) return false;
  if (100 * t > 70 * soft) return true;
  if (!r.BestMoveStable) return false;
  if (100 * t > 60 * soft) return true;
  if (r.SingularLevel < 1) return false;
  if (100 * t > 30 * soft) return true;
  if (r.SingularLevel < 2) return false;
  return 100 * t > 20 * soft;
}

bool PvHashResultSuffices(int depth, int score, int exclusionBound, int exclusionDepth) {
  const SearchLimitsRecord& l = SearchLimits;
  const RootStatsRecord& r = RootStats;
  const int d = depth, s = score, eb = exclusionBound, ed = exclusionDepth;
  if (d < r.LastDepth - 8 || l.Infinite) return false;
  i64 estimate = d >= r.LastDepth ? i64(r.LastIterationTime)
                                  : i64(std::pow(0.5, double(r.LastDepth - d) / 2.0) * r.LastIterationTime);
  if (estimate < 0) estimate = 0;
  // A move that stood out in its singular test needs less time.
  i64 limit = l.SoftLimit;
  if (ed >= d - (d / 2 < 12 ? d / 2 : 12) && eb < s - 10)
    limit = eb < s - 20 ? i64(l.SoftLimit) * 20 / 100 : i64(l.SoftLimit) * 30 / 100;
  return estimate >= limit;
}

void ResetClockBanks() {
  ClockBanks.ClockBank = BankUnset;
  ClockBanks.IncrementBank = BankUnset;
  ResetClockLag();
}

void ChargeClockBank() {
  ClockBankRecord& b = ClockBanks;
  if (b.ClockBank == BankUnset) return;
  const i64 used = i64(SearchTime());
  const i64 bank = i64(b.ClockBank) + b.IncrementBank - used;
  b.ClockBank = bank > b.IncrementBank ? (bank > INT32_MAX ? INT32_MAX : i32(bank)) : b.IncrementBank;
}

void AbandonAtLimit() {
  SearchLimits.LimitReached = true;
  Abandon();
}

void StartPollSchedule(bool pollInput) { PollSchedule.LastPollNodes = pollInput ? 0 : NeverPoll; }

// go nodes (see PollDue): once the total of all processes has reached the
// limit, the poll comes at once; the other processes may count faster than
// this one (a busy processor).
void NodeLimitCheck() {
  static i64 lastCheck = 0;
  const SearchLimitsRecord& l = SearchLimits;
  if (l.Pondering) return;
  const i64 nodes = i64(Nodes);
  if (nodes >= lastCheck && nodes < lastCheck + NodesBetweenLimitChecks) return;
  lastCheck = nodes;
  if (i64(TotalNodes()) >= l.NodeLimit) PollSchedule.LastPollNodes = nodes - l.PollInterval - 1;
}

void InputPoll(bool hardOnly) {
  if (SearchLimits.Stop) Abandon();
  // Commands that are waiting act now (stop, ponderhit, isready, ...).
  if (ExecuteWaitingCommands) {
    ExecuteWaitingCommands();
    if (SearchLimits.Stop) Abandon();
  }
  const u32 now = TickCount();
  const int elapsed = int(u32(now - u32(SearchOutput.StartTick)));
  FlushPendingMove(now, elapsed);
  if (TimeCheck(elapsed, hardOnly)) AbandonAtLimit();
  // go nodes (once pondering is over): the total of all processes at the
  // limit ends the search (NodeLimitCheck brings this poll forward then).
  const SearchLimitsRecord& l = SearchLimits;
  if (l.NodeLimit && !l.Pondering && i64(TotalNodes()) >= l.NodeLimit) AbandonAtLimit();
}
