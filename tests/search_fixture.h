// Fixture of the search tests: the engine set up once per suite, both hash
// tables present (a table of the test process when the start sequence did not
// map one) and cleared before every test, and small helpers to look at what
// a search left behind.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"

class SearchTest : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    EngineTest::SetUpTestSuite();
    static std::vector<HashEntry> mainTable;
    static std::vector<PvHashEntry> pvTable;
    if (!HashTable) {
      mainTable.assign(size_t(EngineState.HashMask + 4), HashEntry{});
      HashTable = mainTable.data();
    }
    if (!PvHashTable) {
      pvTable.assign(size_t(1) << 20, PvHashEntry{});
      PvHashTable = pvTable.data();
    }
  }
  // Forgets what earlier searches learnt: the hash tables and the gain
  // statistics (every evaluation after a quiet move updates them).
  static void Forget() {
    memset(Gain, 0, sizeof Gain);
    memset(static_cast<void*>(HashTable), 0, size_t(EngineState.HashMask + 4) * sizeof(HashEntry));
    memset(static_cast<void*>(PvHashTable), 0, (size_t(1) << 20) * sizeof(PvHashEntry));
  }
  void SetUp() override {
    Forget();
    EngineState.PVHashOption = true;
  }
  void TearDown() override {
    memset(Gain, 0, sizeof Gain);
    EngineState.PVHashOption = true;
  }

  // Sets up the position and evaluates it; returns the static score.
  static int Setup(const std::string& fen) {
    LoadFen(fen);
    Evaluate();
    return Current->score;
  }
};

// The entries of the current position, or nullptr.
inline const HashEntry* MainEntryHere() {
  const u64 key = Current->key;
  const HashEntry* b = HashTable + ((key >> 32) & u64(EngineState.HashMask));
  for (int i = 0; i < 4; i++)
    if (b[i].key32 == u32(key)) return b + i;
  return nullptr;
}
inline const PvHashEntry* PvEntryHere() {
  const u64 key = Current->key;
  const PvHashEntry* b = PvHashTable + ((key >> 32) & 0xFFFFC);
  for (int i = 0; i < 4; i++)
    if (b[i].key32 == u32(key)) return b + i;
  return nullptr;
}

// The quiescence search of a side in check, for the side to move.
inline int QSearchInCheck(int alpha, int beta, int depth, int flags) {
  return Current->turn == White ? QSearchInCheck<White>(alpha, beta, depth, flags)
                                : QSearchInCheck<Black>(alpha, beta, depth, flags);
}
