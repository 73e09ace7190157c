// Helpers shared by the tests: the fixture that sets the engine up, square
// names, FEN set-up and read-back, colour flipping, the data files, the
// entries of generated move lists, and a comparison of the incremental state
// with a fresh set-up of the same position.  The independent legal-move
// lister (the tests' oracle) is in tools/legal_moves.h.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "core/types.h"
#include "driver/engine.h"
#include "search/hash.h"
#include "tools/fen_flip.h"
#include "tools/legal_moves.h"

// Fixture of the tests that need the engine's tables: set up once per suite.
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandalone(); }
};

inline int Sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

inline std::string CurrentFen() {
  char buf[128];
  return WriteFen(buf, sizeof buf);
}

inline std::string MoveText(int move) {
  char text[8];
  MoveToString(move, text);
  return text;
}

// A move word from its text in the current position (kind as a GUI sends it).
inline int M(const char* text) { return StringToMove(text); }

// Sets up a FEN as the engine does before a search (the hash date advances);
// a failure to read it fails the test.
inline bool LoadFen(const std::string& fen) {
  const char* error = nullptr;
  const bool ok = ReadFenForSearch(fen.c_str(), &error);
  EXPECT_TRUE(ok) << fen << ": " << (error ? error : "");
  return ok;
}

// Sets up a FEN and fills the attack maps the generators read.
inline void SetUpPosition(const std::string& fen) {
  if (LoadFen(fen)) FillAttackMaps();
}

// The colour-flipped FEN (tools/fen_flip.h); a FEN that cannot be flipped
// fails the test.
inline std::string FlipFen(const std::string& fen) {
  std::string out;
  EXPECT_TRUE(FlipFen(fen, out)) << "cannot flip " << fen;
  return out;
}

// A move's text in the colour-flipped position ("e2e4" -> "e7e5"); a
// promotion letter stays as it is.
inline std::string FlipMoveText(std::string move) {
  move[1] = char('1' + '8' - move[1]);
  move[3] = char('1' + '8' - move[3]);
  return move;
}

// FEN lines (first six fields) of a file in the test data folder.
inline std::vector<std::string> DataFens(const char* name) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VESK_DATA) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string field, fen;
    for (int i = 0; i < 6 && words >> field; i++) fen += (i ? " " : "") + field;
    if (!fen.empty()) fens.push_back(fen);
  }
  return fens;
}

// A line of the perft file of the test data folder: its FEN and the leaf
// counts by depth, of the legal move tree (;D1 ;D2 ...) and of the engine's
// move set (;E1 ;E2 ...).  Lines without counts are left out.
struct PerftLine {
  int number;  // line number in the file
  std::string fen;
  std::vector<u64> legal, engine;
};

inline std::vector<PerftLine> PerftLines() {
  std::vector<PerftLine> lines;
  std::ifstream in(std::string(VESK_DATA) + "/perft.epd");
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    number++;
    const size_t semi = text.find(';');
    if (semi == std::string::npos) continue;
    PerftLine line{number, text.substr(0, semi), {}, {}};
    std::istringstream fields(text.substr(semi));
    std::string tag;
    unsigned long long count;
    while (fields >> tag >> count) {
      if (tag.size() < 3 || tag[0] != ';' || (tag[1] != 'D' && tag[1] != 'E')) continue;
      std::vector<u64>& counts = tag[1] == 'D' ? line.legal : line.engine;
      if (size_t(std::atoi(tag.c_str() + 2)) == counts.size() + 1) counts.push_back(count);
    }
    lines.push_back(line);
  }
  return lines;
}

struct ListEntry {
  std::string move;
  int score;
};

// The entries of a generated list, in list order.
inline std::vector<ListEntry> Entries(const i32* list) {
  std::vector<ListEntry> out;
  for (; *list; list++) out.push_back({MoveText(*list & 0xffff), int(u32(*list) >> 16)});
  return out;
}

inline std::vector<std::string> Moves(const i32* list) {
  std::vector<std::string> out;
  for (const ListEntry& e : Entries(list)) out.push_back(e.move);
  return out;
}

inline int Find(const std::vector<ListEntry>& list, const std::string& move) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].move == move) return int(i);
  return -1;
}

// Differences between the incremental state of Current and what set-up
// computes from the written FEN of the same position; empty when none.  The
// globals are restored afterwards.
inline std::string CompareWithSetup() {
  const int ply = Ply();
  const BoardState board = Board;
  std::vector<PlyState> states(StateStack, StateStack + ply + 1);
  const i32 count = HistoryCount;
  std::vector<u64> keys(KeyHistory, KeyHistory + count + 1);
  const std::string fen = CurrentFen();

  std::string diff;
  const char* error = nullptr;
  if (!ReadFen(fen.c_str(), &error)) {
    diff = "rejected " + fen + ": " + error;
  } else {
    const PlyState& fresh = StateStack[0];
    const PlyState& inc = states[size_t(ply)];
    if (memcmp(&Board, &board, sizeof Board)) diff += " board";
    if (fresh.key != inc.key) diff += " key";
    if (fresh.pawn_key != inc.pawn_key) diff += " pawn_key";
    if (fresh.material != inc.material) diff += " material";
    if (fresh.pst != inc.pst) diff += " pst";
    if (fresh.turn != inc.turn) diff += " turn";
    if (fresh.castle_flags != inc.castle_flags) diff += " castle_flags";
    if (fresh.ep_square != inc.ep_square) diff += " ep_square";
    for (int s = 0; s < 64; s++)
      if (IsSlider(board.square[s]) && fresh.slider_att[s] != inc.slider_att[s])
        diff += " slider_att[" + std::to_string(s) + "]";
    if (!diff.empty()) diff = fen + ":" + diff;
  }
  Board = board;
  std::copy(states.begin(), states.end(), StateStack);
  Current = StateStack + ply;
  HistoryCount = count;
  std::copy(keys.begin(), keys.end(), KeyHistory);
  return diff;
}
