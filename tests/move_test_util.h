// Helpers shared by the move generation, picker, history and perft tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "core/types.h"

inline int Sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

inline std::string MoveText(int move) {
  char text[8];
  MoveToString(move, text);
  return text;
}

// Sets up a FEN and fills the attack maps the generators read.
inline void SetUpPosition(const char* fen) {
  const char* error = nullptr;
  ASSERT_TRUE(ReadFen(fen, &error)) << fen << ": " << (error ? error : "");
  FillAttackMaps();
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

// A move word from its text in the current position (kind as a GUI sends it).
inline int M(const char* text) { return StringToMove(text); }
