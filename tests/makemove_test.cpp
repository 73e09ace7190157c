#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "board_helpers.h"
#include "core/pst.h"
#include "driver/engine.h"

namespace {

class MakeMoveTest : public EngineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ReadFen(StartFen)); }
  // Plays moves given as text; each must be legal here.
  void Play(std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      int m = StringToMove(text);
      std::vector<int> legal;
      LegalMoves(legal);
      ASSERT_NE(std::find(legal.begin(), legal.end(), m), legal.end()) << text;
      MakeMove(m);
    }
  }
};

struct Snapshot {
  BoardState board;
  PlyState* current;
  i32 count;
  explicit Snapshot() : board(Board), current(Current), count(HistoryCount) {}
  bool Same() const {
    return !memcmp(&board, &Board, sizeof Board) && current == Current && count == HistoryCount;
  }
};

TEST_F(MakeMoveTest, DoubleStepAndEnPassantKey) {
  u64 root = Current->key;
  Play({"e2e4"});
  EXPECT_EQ(Current->ep_square, 0);
  EXPECT_EQ(Current->reversible, 0);
  EXPECT_EQ(Current->key, root ^ SideKey ^ PieceKey[WhitePawn][Sq("e2")] ^
                              PieceKey[WhitePawn][Sq("e4")]);
  EXPECT_EQ(HistoryCount, 1);
  EXPECT_EQ(KeyHistory[1], Current->key);
  EXPECT_EQ(Current->move, StringToMove("e2e4"));
  EXPECT_EQ(Current->piece, WhitePawn);
  Play({"g8f6"});
  EXPECT_EQ(Current->reversible, 1);
  Play({"e4e5", "d7d5"});
  EXPECT_EQ(Current->ep_square, Sq("d6"));
  u64 withEp = Current->key;
  EXPECT_EQ(CompareWithSetup(), "");
  Play({"b1c3"});  // any move removes the en-passant key again
  EXPECT_EQ(Current->ep_square, 0);
  EXPECT_EQ(CompareWithSetup(), "");
  UnmakeMove(StringToMove("b1c3"));
  EXPECT_EQ(Current->key, withEp);
  Snapshot before;
  int ep = StringToMove("e5d6");
  EXPECT_EQ(ep & FlagEP, FlagEP);
  MakeMove(ep);
  EXPECT_EQ(Current->capture, 0);
  EXPECT_EQ(Board.square[Sq("d5")], 0);
  EXPECT_EQ(Board.square[Sq("d6")], WhitePawn);
  EXPECT_EQ(Current->reversible, 0);
  EXPECT_EQ(CompareWithSetup(), "");
  UnmakeMove(ep);
  EXPECT_TRUE(before.Same());
  EXPECT_EQ(Board.square[Sq("d5")], BlackPawn);
}

TEST_F(MakeMoveTest, CastlingRightsAndRookMoves) {
  ASSERT_TRUE(ReadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  Snapshot before;
  u64 key = Current->key, pawnKey = Current->pawn_key;
  Play({"h1h2"});
  EXPECT_EQ(Current->castle_flags, 15 & ~1);
  EXPECT_EQ(Current->pawn_key, pawnKey ^ CastleKey[15] ^ CastleKey[14]);
  EXPECT_EQ(Current->key, key ^ CastleKey[15] ^ CastleKey[14] ^ SideKey ^
                              PieceKey[WhiteRook][7] ^ PieceKey[WhiteRook][15]);
  UnmakeMove(StringToMove("h1h2"));
  EXPECT_TRUE(before.Same());
  Play({"a1a8"});  // captures on a8: white queen side and black queen side go
  EXPECT_EQ(Current->castle_flags, 1 | 2);
  EXPECT_EQ(Current->capture, BlackRook);
  EXPECT_EQ(CompareWithSetup(), "");
  UnmakeMove(StringToMove("a1a8"));
  EXPECT_TRUE(before.Same());

  int castle = StringToMove("e1g1");
  EXPECT_EQ(castle & FlagCastling, FlagCastling);
  MakeMove(castle);
  EXPECT_EQ(Board.square[Sq("f1")], WhiteRook);
  EXPECT_EQ(Board.square[Sq("h1")], 0);
  EXPECT_EQ(Board.square[Sq("g1")], WhiteKing);
  EXPECT_EQ(Current->slider_att[Sq("f1")], RookAttacks(Sq("f1"), Occupied()));
  EXPECT_EQ(Current->castle_flags, 2 | 8);
  EXPECT_EQ(Current->reversible, 0);
  EXPECT_EQ(CompareWithSetup(), "");
  int black = StringToMove("e8c8");
  MakeMove(black);
  EXPECT_EQ(Board.square[Sq("d8")], BlackRook);
  EXPECT_EQ(Current->castle_flags, 0);
  EXPECT_EQ(CompareWithSetup(), "");
  UnmakeMove(black);
  UnmakeMove(castle);
  EXPECT_TRUE(before.Same());
  EXPECT_EQ(Board.square[Sq("h1")], WhiteRook);
}

TEST_F(MakeMoveTest, PromotionOverflowAndRecount) {
  // A second dark-square bishop by promotion sets the overflow bit; capturing
  // a non-pawn piece clears it only once that extra bishop is gone.
  ASSERT_TRUE(ReadFen("1n2k3/P7/8/8/8/8/4K1p1/2B4R w - - 0 1"));
  EXPECT_FALSE(Current->material & MaterialOverflow);
  Play({"a7b8b"});
  EXPECT_EQ(Board.square[Sq("b8")], WhiteDark);
  EXPECT_TRUE(Current->material & MaterialOverflow);
  EXPECT_EQ(Current->capture, BlackKnight);
  EXPECT_EQ(CompareWithSetup(), "");
  Play({"g2h1q"});  // captures a rook: both dark bishops still there
  EXPECT_TRUE(Current->material & MaterialOverflow);
  EXPECT_EQ(CompareWithSetup(), "");
  Play({"b8e5", "h1c1"});
  EXPECT_FALSE(Current->material & MaterialOverflow);
  EXPECT_EQ(CompareWithSetup(), "");
  EXPECT_EQ(Current->material, MaterialWeight[WhiteDark] + MaterialWeight[BlackQueen]);

  ASSERT_TRUE(ReadFen("4k3/8/8/8/8/8/p7/4K3 b - - 0 1"));
  int black = StringToMove("a2a1q");
  EXPECT_EQ(black, MakeMoveWord(Sq("a2"), Sq("a1"), FlagPromoQueen));
  MakeMove(black);
  EXPECT_EQ(Board.square[Sq("a1")], BlackQueen);
  EXPECT_EQ(CompareWithSetup(), "");

  ASSERT_TRUE(ReadFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
  Snapshot before;
  int promo = StringToMove("b7b8q");
  MakeMove(promo);
  EXPECT_EQ(Board.square[Sq("b8")], WhiteQueen);
  EXPECT_EQ(Board.bb[WhitePawn], 0u);
  EXPECT_EQ(Current->slider_att[Sq("b8")], QueenAttacks(Sq("b8"), Occupied()));
  EXPECT_EQ(Current->pawn_key, CastleKey[0] ^ PieceKey[WhiteKing][4] ^ PieceKey[BlackKing][60]);
  EXPECT_EQ(CompareWithSetup(), "");
  UnmakeMove(promo);
  EXPECT_TRUE(before.Same());
}

TEST_F(MakeMoveTest, NullMove) {
  Play({"e2e4", "c7c5", "e4e5", "d7d5"});
  ASSERT_EQ(Current->ep_square, Sq("d6"));
  Current->score = 37;
  PlyState* parent = Current;
  u64 nodes = Nodes;
  MakeNullMove();
  EXPECT_EQ(Current, parent + 1);
  EXPECT_EQ(Current->turn, Black);
  EXPECT_EQ(Current->ep_square, 0);
  EXPECT_EQ(Current->key, parent->key ^ SideKey ^ EpKey[3]);
  EXPECT_EQ(Current->score, -37);
  EXPECT_EQ(Current->move, 0);
  EXPECT_EQ(Current->eval_key, 0u);
  EXPECT_EQ(Nodes, nodes + 1);
  EXPECT_EQ(KeyHistory[HistoryCount], Current->key);
  EXPECT_EQ(CompareWithSetup(), "");
  UnmakeNullMove();
  EXPECT_EQ(Current, parent);
}

std::vector<std::string> PerftFile(std::vector<std::vector<i64>>* counts) {
  std::vector<std::string> fens;
  for (const PerftLine& line : PerftLines()) {
    fens.push_back(line.fen);
    counts->emplace_back(line.legal.begin(), line.legal.end());
  }
  return fens;
}

// Every legal move and reply from every position of the file: the counts
// match the reference, make then unmake restores the board exactly, and the
// incremental state equals a fresh set-up after every move.
TEST_F(MakeMoveTest, PerftPositionsTwoPlies) {
  std::vector<std::vector<i64>> counts;
  std::vector<std::string> fens = PerftFile(&counts);
  ASSERT_EQ(fens.size(), 156u);
  i64 checked = 0;
  for (size_t i = 0; i < fens.size(); i++) {
    SCOPED_TRACE(fens[i]);
    ASSERT_TRUE(ReadFen(fens[i].c_str()));
    std::vector<int> pseudo, moves, replies;
    // Every pseudo-legal move, legal or not, must unmake cleanly.
    PseudoLegalMoves(pseudo);
    for (int m : pseudo) {
      Snapshot before;
      MakeMove(m);
      UnmakeMove(m);
      ASSERT_TRUE(before.Same()) << m;
    }
    LegalMoves(moves);
    ASSERT_EQ(i64(moves.size()), counts[i][0]);
    i64 leaves = 0;
    for (int m : moves) {
      Snapshot before;
      MakeMove(m);
      ASSERT_EQ(CompareWithSetup(), "") << m;
      LegalMoves(replies);
      leaves += i64(replies.size());
      for (int r : replies) {
        Snapshot mid;
        MakeMove(r);
        std::string diff = CompareWithSetup();
        ASSERT_EQ(diff, "") << m << " " << r;
        UnmakeMove(r);
        ASSERT_TRUE(mid.Same());
        checked++;
      }
      UnmakeMove(m);
      ASSERT_TRUE(before.Same());
    }
    ASSERT_EQ(leaves, counts[i][1]);
  }
  EXPECT_GT(checked, 50000);
}

// Deeper counts on a few positions exercise long make/unmake chains.
TEST_F(MakeMoveTest, PerftDepthThree) {
  std::vector<std::vector<i64>> counts;
  std::vector<std::string> fens = PerftFile(&counts);
  for (size_t i = 0; i < fens.size(); i += 13) {
    ASSERT_TRUE(ReadFen(fens[i].c_str()));
    EXPECT_EQ(LegalPerft(3), counts[i][2]) << fens[i];
  }
}

// Long random games from many starting points, with some null moves: after
// every move the incremental state equals a fresh set-up.  Games are played
// in segments that fit the ply stack; each segment is unmade (restoring its
// start exactly), replayed and then re-rooted as the position command does.
TEST_F(MakeMoveTest, RandomGames) {
  std::vector<std::vector<i64>> counts;
  std::vector<std::string> fens = PerftFile(&counts);
  std::ifstream openings(std::string(VESK_DATA) + "/openings.epd");
  std::string line;
  for (int i = 0; i < 150 && std::getline(openings, line); i++) fens.push_back(line);
  std::mt19937 rng(12345);
  i64 positions = 0, promotions = 0, castles = 0, enPassant = 0, captures = 0;
  for (const std::string& start : fens) {
    ASSERT_TRUE(ReadFen(start.c_str()));
    std::vector<int> moves, special;
    bool over = false;
    for (int segment = 0; segment < 3 && !over; segment++) {
      Snapshot before;
      std::vector<int> played;
      while (played.size() < 100) {
        LegalMoves(moves);
        if (moves.empty()) {
          over = true;
          break;
        }
        // Half of the time a capture, promotion, castling or en passant if
        // there is one, so that games reach endings and every kind occurs.
        special.clear();
        for (int c : moves)
          if (Board.square[To(c)] || Kind(c) != KindNormal) special.push_back(c);
        int m = !special.empty() && (rng() & 1) ? special[rng() % special.size()]
                                                : moves[rng() % moves.size()];
        // Now and then a null move (not in check), as the search makes them.
        if (rng() % 16 == 0 && !KingAttacked(Current->turn)) m = 0;
        promotions += IsPromotion(m);
        castles += Kind(m) == KindCastling;
        enPassant += Kind(m) == KindEnPassant;
        captures += m && Board.square[To(m)] != 0;
        if (m)
          MakeMove(m);
        else
          MakeNullMove();
        played.push_back(m);
        ASSERT_EQ(CompareWithSetup(), "") << start << " segment " << segment << " ply "
                                          << played.size();
        positions++;
      }
      for (size_t j = played.size(); j-- > 0;) {
        if (played[j])
          UnmakeMove(played[j]);
        else
          UnmakeNullMove();
      }
      ASSERT_TRUE(before.Same()) << start;
      for (int m : played) {
        if (m)
          MakeMove(m);
        else
          MakeNullMove();
      }
      StateStack[0] = *Current;
      Current = StateStack;
    }
  }
  EXPECT_GT(positions, 40000);
  EXPECT_GT(promotions, 100);
  EXPECT_GT(castles, 50);
  EXPECT_GT(enPassant, 5);
  EXPECT_GT(captures, 3000);
}

}  // namespace
