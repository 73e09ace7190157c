// The colour-flipped FEN of a FEN: board mirrored top to bottom with the
// colours exchanged, and side to move, castling rights and en-passant square
// exchanged too.  Pure text work (the caller checks that the FEN is usable);
// shared by vesk-probe and the tests.
#pragma once
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

// Returns false (and leaves out alone) when the text has no board of eight
// ranks and side to move, or a field that cannot be flipped.
inline bool FlipFen(const std::string& fen, std::string& out) {
  std::istringstream in(fen);
  std::vector<std::string> f;
  std::string word;
  while (f.size() < 6 && in >> word) f.push_back(word);
  if (f.size() < 2) return false;

  std::vector<std::string> ranks;
  std::string rank;
  for (char c : f[0]) {
    if (c == '/') {
      ranks.push_back(rank);
      rank.clear();
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      rank += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    } else {
      return false;
    }
  }
  ranks.push_back(rank);
  if (ranks.size() != 8) return false;
  std::string board;
  for (int i = 7; i >= 0; i--) board += ranks[i] + (i ? "/" : "");

  std::string side;
  if (f[1] == "w")
    side = "b";
  else if (f[1] == "b")
    side = "w";
  else
    return false;

  std::string castle = f.size() > 2 ? f[2] : "-";
  if (castle != "-") {
    bool has[4] = {};  // K Q k q of the flipped position
    for (char c : castle) {
      const char* order = "kqKQ";  // an original right becomes this index
      const char* p = nullptr;
      for (int i = 0; i < 4; i++)
        if (order[i] == c) p = order + i;
      if (!p) return false;
      has[p - order] = true;
    }
    castle.clear();
    for (int i = 0; i < 4; i++)
      if (has[i]) castle += "KQkq"[i];
    if (castle.empty()) castle = "-";
  }

  std::string ep = f.size() > 3 ? f[3] : "-";
  if (ep != "-") {
    if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') return false;
    ep[1] = char('1' + ('8' - ep[1]));
  }

  out = board + " " + side + " " + castle + " " + ep + " " + (f.size() > 4 ? f[4] : "0") + " " +
        (f.size() > 5 ? f[5] : "1");
  return true;
}
