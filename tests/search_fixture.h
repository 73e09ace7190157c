// Fixture of the search tests: the engine set up once per suite, the hash
// tables and gain statistics cleared before every test, and small helpers to
// look at what a search left behind.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timeman.h"

class SearchTest : public EngineTest {
 protected:
  // Forgets what earlier searches learnt: the hash tables and the gain
  // statistics (every evaluation after a quiet move updates them).
  static void Forget() {
    memset(Gain, 0, sizeof Gain);
    ClearHashTables();
  }
  void SetUp() override {
    // No input poll inside these searches: there is no go command behind them.
    StartPollSchedule(false);
    Forget();
    SearchOptions.PVHashOption = true;
  }
  void TearDown() override {
    memset(Gain, 0, sizeof Gain);
    SearchOptions.PVHashOption = true;
  }

  // Sets up the position and evaluates it; returns the static score.
  static int Setup(const std::string& fen) {
    LoadFen(fen);
    Evaluate();
    return Current->score;
  }
};

// The entries of the current position, or nullptr.
inline const HashEntry* MainEntryHere() { return HashProbe(Current->key); }
inline const PvHashEntry* PvEntryHere() { return PvHashProbe(Current->key); }

// The quiescence search of a side in check, for the side to move.
inline int QSearchInCheck(int alpha, int beta, int depth, int flags) {
  return Current->turn == White ? QSearchInCheck<White>(alpha, beta, depth, flags)
                                : QSearchInCheck<Black>(alpha, beta, depth, flags);
}
