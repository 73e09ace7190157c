/*
 * Checks that position text, move text and attack queries agree with the engine's global board.
 * ReadFen fills Board, StateStack, Current and the key history, the tests compare those with
 * hand-computed values, and CurrentFen turns the state back into text for the return trip. Because
 * that state is shared, every test starts from a freshly loaded initial position, and most then
 * load their own before looking at Current. Refused text is held to a stricter rule: it must leave
 * the earlier position byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/pst.h"
#include "core/tables.h"
#include "driver/engine.h"
#include "tests/board_helpers.h"

namespace {

class Fen : public EngineTest {
 protected:
  // The fatal assertion matters here: if the start position cannot be loaded, GoogleTest skips the
  // test body instead of running it on a stale board.
  void SetUp() override { ASSERT_TRUE(ReadFen(StartFen)); }
};

TEST_F(Fen, InitialPosition) {
  // Squares count from a1 = 0 along the ranks, so White's two home ranks are the low 16 bits and
  // Black's the high 16.
  EXPECT_EQ(Board.bb[0], 0x000000000000ffffULL);
  EXPECT_EQ(Board.bb[1], 0xffff000000000000ULL);
  // Bishops carry a different piece code for each square colour: c1 (2) and f8 (61) are dark, f1
  // (5) and c8 (58) light.
  EXPECT_EQ(Board.square[2], WhiteDark);
  EXPECT_EQ(Board.square[5], WhiteLight);
  EXPECT_EQ(Board.square[58], BlackLight);
  EXPECT_EQ(Board.square[61], BlackDark);
  EXPECT_EQ(Board.bb[WhitePawn], 0xff00ULL);
  EXPECT_EQ(Board.bb[BlackKing], Bit(60));
  EXPECT_EQ(Current, StateStack);
  // Material is a mixed-radix number in which each weight leaves room for the largest regular
  // count below it. Eight pawns at 11664 stay under the next weight, 104976 = 9 * 11664; pairs
  // step by a factor of 3 (1, 3, 9, 27, 81) and single bishops by 2 (81, 162, 324, 648). The total
  // here is 944779.
  EXPECT_EQ(Current->material, 8 * 11664 + 8 * 104976 + 2 * 1296 + 2 * 3888 + 81 + 162 + 324 +
                                   648 + 2 * 9 + 2 * 27 + 1 + 3);
  EXPECT_EQ(Current->pst, 0);
  EXPECT_EQ(Current->castle_flags, 15);
  EXPECT_EQ(Current->turn, 0);
  EXPECT_EQ(HistoryCount, 0);
  EXPECT_EQ(KeyHistory[0], Current->key);
  // An attack set includes the first occupied square in each direction, even when a piece of the
  // same side stands there, so the boxed-in queen still has five squares.
  EXPECT_EQ(Current->slider_att[Sq("d1")], Bit(Sq("c1")) | Bit(Sq("e1")) | Bit(Sq("c2")) |
                                               Bit(Sq("d2")) | Bit(Sq("e2")));
  EXPECT_EQ(Current->slider_att[Sq("c8")], Bit(Sq("b7")) | Bit(Sq("d7")));
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Key from scratch: start value, castle key, piece keys; pawn key: pawns, kings, castle key.
  u64 key = PieceKey[0][0] ^ CastleKey[15], pawnKey = CastleKey[15];
  // Recomputing both keys from the board catches a piece that was placed but not hashed, or hashed
  // twice. The pawn key leaves out the start value PieceKey[0][0] that the full key begins with.
  for (int s = 0; s < 64; s++) {
    int c = Board.square[s];
    if (!c) continue;
    key ^= PieceKey[c][s];
    if (IsPawn(c) || IsKing(c)) pawnKey ^= PieceKey[c][s];
  }
  EXPECT_EQ(Current->key, key);
  EXPECT_EQ(Current->pawn_key, pawnKey);
}

TEST_F(Fen, FieldsAndEnPassant) {
  struct Case {
    const char* fen;
    // An ep of 0 means none, which is free because a1 can never be an en passant square. Castle
    // bits are K = 1, k = 2, Q = 4, q = 8, unlike the order of the letters in the text, so "Kq"
    // gives 9.
    int ep, castle, turn;
    // The en passant square survives only if a pawn of the side to move can capture there. With
    // pawns on a5 and h4 the square a6 is dropped: h4 (31) is 9 below a6 (40), a diagonal step by
    // number only, as it wraps around the board edge.
    const char* written;  // WriteFen of the result, nullptr when equal to the input
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0, 15, 1,
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 43, 0, 0, nullptr},
      {"k7/8/8/p7/7P/8/8/K7 w - a6 0 1", 0, 0, 0, "k7/8/8/p7/7P/8/8/K7 w - - 0 1"},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", 16, 0, 1, nullptr},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", 0, 0, 0, "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0, 0, 0, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", 0, 9, 0, nullptr},
      // Letters are read in K, Q, k, q order where they stand: the first one
      // out of that order ends the field (q is taken, the letters after it are not).
      {"r3k2r/8/8/8/8/8/8/R3K2R b qkQK - 0 1", 0, 8, 1, "r3k2r/8/8/8/8/8/8/R3K2R b q - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KkQq - 0 1", 0, 1 | 2, 1, "r3k2r/8/8/8/8/8/8/R3K2R b Kk - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KKQkq - 0 1", 0, 1, 0, "r3k2r/8/8/8/8/8/8/R3K2R w K - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQ-kq - 0 1", 0, 1 | 4, 0, "r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w -kq - 0 1", 0, 2 | 8, 0, "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1"},
      // Rights without king and rook at home are dropped.
      {"r3k1r1/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 0, 8, 0, "r3k1r1/8/8/8/8/8/8/R4K1R w q - 0 1"},
      // Missing optional fields, extra spaces, and a trailing move list.
      {"4k3/8/8/8/8/8/8/4K3 b", 0, 0, 1, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"  4k3/8/8/8/8/8/8/4K3   w   -   -  ", 0, 0, 0, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w moves e1e2", 0, 0, 0, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 moves e5d6", 43, 0, 0, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 37 90", 0, 0, 0, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    // Starting from a non-null text shows that success itself clears the error pointer.
    const char* error = "unset";
    ASSERT_TRUE(ReadFen(c.fen, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(Current->ep_square, c.ep);
    EXPECT_EQ(Current->castle_flags, c.castle);
    EXPECT_EQ(Current->turn, c.turn);
    EXPECT_EQ(Current->reversible, 0);
    EXPECT_EQ(CurrentFen(), c.written ? c.written : c.fen);
    // The key of the position without its en passant part, which is indexed by file alone: d6 is
    // 43, and 43 & 7 = 3.
    u64 noEp = Current->key ^ (c.ep ? EpKey[c.ep & 7] : 0);
    ASSERT_TRUE(ReadFen(CurrentFen().c_str()));  // written text reads back to the same key
    EXPECT_EQ(Current->key ^ (c.ep ? EpKey[c.ep & 7] : 0), noEp);
  }
  ASSERT_TRUE(ReadFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
  u64 withEp = Current->key;
  ASSERT_TRUE(ReadFen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"));
  // The two positions differ only in the en passant field, so their keys must differ by exactly
  // the d-file's key.
  EXPECT_EQ(withEp, Current->key ^ EpKey[3]);
}

TEST_F(Fen, BishopCodesAndMaterial) {
  ASSERT_TRUE(ReadFen("2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1"));
  EXPECT_EQ(Board.square[Sq("c1")], WhiteDark);
  EXPECT_EQ(Board.square[Sq("f1")], WhiteLight);
  EXPECT_EQ(Board.square[Sq("c8")], BlackLight);
  EXPECT_EQ(Board.square[Sq("f8")], BlackDark);
  // One bishop of each code, so each of the four weights appears once.
  EXPECT_EQ(Current->material, 81 + 162 + 324 + 648);
  EXPECT_EQ(CurrentFen(), "2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1");
  struct Case {
    const char* fen;
    // Overflow does not make a position invalid: ReadFen still accepts it and only marks the
    // material. Bishops overflow per square colour, since each weight has room for one: a1 and c1
    // are both dark and overflow, while a1 and b1 do not.
    bool overflow;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/1NN1K1N1 w - - 0 1", true},  // three knights
      {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false},
      {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},     // two dark-square bishops
      {"4k3/8/8/8/8/8/8/BB2K3 w - - 0 1", false},
      {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", true},
      {"rrr1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ReadFen(c.fen)) << c.fen;
    EXPECT_EQ((Current->material & MaterialOverflow) != 0, c.overflow) << c.fen;
  }
}

// Each is rejected; the position set up before must stay exactly as it was.
TEST_F(Fen, MalformedTextIsRejectedWithoutHarm) {
  // The cases cover the shape of the text, the kings, checks against the side that has just moved,
  // and piece counts. In the promotion case all eight pawns are still present, so the second queen
  // cannot have come from one. The overlong rows check that surplus ranks and pieces are refused
  // too.
  const char* bad[] = {
      "",
      "   ",
      "8/8/8/8/8/8/8",
      "4k3/8/8/8/8/8/8/4K3",                           // no side to move
      "4k3/8/8/8/8/8/8/4K3 ",
      "4k3/8/8/8/8/8/8/4K3 x - - 0 1",
      "4k3/8/8/8/8/8/8/4K3 white",
      "4k3/8/8/8/8/8/8/4K3 moves e1e2",
      "4k3/8/8/8/8/8/8 w - - 0 1",                     // 7 ranks
      "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",               // 9 ranks
      "4k3/8/8/8/8/8/8/4K4 w - - 0 1",                 // 9 squares
      "4k3/8/8/8/8/8/8/4K2 w - - 0 1",                 // 7 squares
      "4k3/9/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/0/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3/ w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3K w - - 0 1",
      "4k3/8/8/8/8/8/8/44 w - - 0 1",                  // no white king
      "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",                // two white kings
      "8/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4X3 w - - 0 1",                 // letter outside the table
      "4k3/8/8/8/8/8/8/3PK3 w - - 0 1",                // pawn on rank 1
      "3pk3/8/8/8/8/8/8/4K3 w - - 0 1",                // pawn on rank 8
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",               // black in check, white to move
      "4k3/8/8/8/8/3n4/8/4K3 b - - 0 1",               // white in check, black to move
      "8/8/8/8/8/8/3k4/4K3 w - - 0 1",                 // kings touching
      "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1",        // more pieces than promotions allow
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/rnbqkbnr/pppppppp w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\xff w",
      "////////",
      "11111111/8/8/8/8/8/8/8 w",
      "kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkkk w",
  };
  // Castling rights and a capturable en passant square are set, so that a reader which cleared or
  // overwrote them before refusing would show up below.
  ASSERT_TRUE(ReadFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"));
  const BoardState before = Board;
  const PlyState root = StateStack[0];
  const std::string fen = CurrentFen();
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // A heap copy of exactly the text's length, so the address sanitizer
    // sees any read past its end.
    size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    // Null at the start, so the check below proves that a refusal supplies its own message.
    const char* error = nullptr;
    EXPECT_FALSE(ReadFen(copy, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_GT(strlen(error), 0u);
    delete[] copy;
    EXPECT_EQ(memcmp(&Board, &before, sizeof Board), 0);
    EXPECT_EQ(memcmp(&StateStack[0], &root, sizeof root), 0);
    EXPECT_EQ(CurrentFen(), fen);
  }
  EXPECT_FALSE(ReadFen(nullptr));
}

// Every position of the data files is accepted and written back with the same
// placement, side and castling rights.
TEST_F(Fen, DataFilesReadBack) {
  int count = 0;
  for (const char* name : {"/perft.epd", "/openings.epd", "/bench.epd"}) {
    FILE* f = fopen((std::string(VESK_DATA) + name).c_str(), "r");
    ASSERT_NE(f, nullptr) << name;
    char line[512];
    while (fgets(line, sizeof line, f)) {
      std::string text(line);
      // Without a semicolon, find returns npos and substr keeps the whole line.
      text = text.substr(0, text.find(';'));
      if (text.find_first_not_of(" \r\n") == std::string::npos) continue;
      const char* error = nullptr;
      ASSERT_TRUE(ReadFen(text.c_str(), &error)) << text << ": " << error;
      std::string written = CurrentFen();
      // Cuts after the third space-separated field. The rest cannot be compared as text: an en
      // passant square without a capturer is written as "-", and the counters come back as "0 1".
      auto fields3 = [](const std::string& s) {
        size_t p = 0;
        for (int i = 0; i < 3; i++) p = s.find(' ', p + 1);
        return s.substr(0, p);
      };
      EXPECT_EQ(fields3(written), fields3(text));
      count++;
    }
    fclose(f);
  }
  // A fixed total of 696 makes the test fail if a data file is cut short or lines are skipped
  // unnoticed.
  EXPECT_EQ(count, 156 + 500 + 40);
}

TEST_F(Fen, MoveText) {
  ASSERT_TRUE(ReadFen("r3k2r/1P2P3/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"));
  struct Case {
    const char* text;
    // The word is from * 64 + to + flag, so e7e8 is 52 * 64 + 60 = 3388 before its flag; 0 stands
    // for unreadable text. The flag comes from the piece and the shape of the move, not from
    // legality: e7e8q is accepted although the black king stands on e8. Only the first move is
    // read, and an unknown promotion letter leaves the flag out.
    int move;
    const char* written;
  } cases[] = {
      {"e7e8q", 52 * 64 + 60 + FlagPromoQueen, nullptr},
      {"b7b8b", MakeMoveWord(Sq("b7"), Sq("b8"), FlagPromoDark), nullptr},
      {"b7a8r", MakeMoveWord(Sq("b7"), Sq("a8"), FlagPromoRook), nullptr},
      {"e7e8n", MakeMoveWord(Sq("e7"), Sq("e8"), FlagPromoKnight), nullptr},
      {"e1g1", MakeMoveWord(4, 6, FlagCastling), nullptr},
      {"e1c1", MakeMoveWord(4, 2, FlagCastling), nullptr},
      {"e1f1", MakeMoveWord(4, 5), nullptr},
      {"e5d6", MakeMoveWord(Sq("e5"), Sq("d6"), FlagEP), nullptr},
      {"a1a7", MakeMoveWord(0, Sq("a7")), nullptr},
      {"e1g1 e8g8", MakeMoveWord(4, 6, FlagCastling), "e1g1"},
      {"e7e8x", 52 * 64 + 60, "e7e8"},
      {"e1", 0, nullptr},
      {"e1g", 0, nullptr},
      {"", 0, nullptr},
      {"i1a1", 0, nullptr},
      {"a0a1", 0, nullptr},
      {"a1a9", 0, nullptr},
      {"E2E4", 0, nullptr},
      {"e1e1", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t n = strlen(c.text);
    char* copy = new char[n + 1];
    memcpy(copy, c.text, n + 1);
    EXPECT_EQ(StringToMove(copy), c.move);
    delete[] copy;
    if (c.move) {
      // Five characters at most, as in "e7e8q", plus the terminator.
      char out[6];
      MoveToString(c.move, out);
      EXPECT_STREQ(out, c.written ? c.written : c.text);
    }
  }
  ASSERT_TRUE(ReadFen("4k3/2P5/8/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(Kind(StringToMove("c7c8b")), KindPromoLight);  // c8 is light
  char out[6];
  // Both bishop promotions are written as "b"; the square colour that separates their flags is
  // lost in the text and found again from the target square on reading.
  MoveToString(MakeMoveWord(Sq("c7"), Sq("c8"), FlagPromoLight), out);
  EXPECT_STREQ(out, "c7c8b");
  // Move 0 runs from square 0 to square 0, hence "a1a1".
  MoveToString(0, out);
  EXPECT_STREQ(out, "a1a1");
  ASSERT_TRUE(ReadFen(StartFen));
  EXPECT_EQ(StringToMove("e2e4"), MakeMoveWord(Sq("e2"), Sq("e4")));
  // The castling flag is given although the knight still stands on g1, so callers must check the
  // result against the legal moves.
  EXPECT_EQ(StringToMove("e1g1"), MakeMoveWord(4, 6, FlagCastling));  // king on e1
  EXPECT_EQ(StringToMove("d1f1"), MakeMoveWord(3, 5));                  // queen: no flag
}

TEST_F(Fen, SquareAttacked) {
  ASSERT_TRUE(ReadFen("4k3/8/3n4/8/1b6/8/3P4/R3K3 w - - 0 1"));
  // The second argument is the attacking side, and the target square may be empty.
  EXPECT_TRUE(SquareAttacked(Sq("e4"), Black));   // knight
  EXPECT_TRUE(SquareAttacked(Sq("c3"), Black));   // bishop
  EXPECT_FALSE(SquareAttacked(Sq("e1"), Black));  // bishop blocked by d2
  EXPECT_TRUE(SquareAttacked(Sq("d8"), Black));   // king
  EXPECT_TRUE(SquareAttacked(Sq("e3"), White));   // pawn
  // The d2 pawn could advance to d3, but a pawn attacks only diagonally.
  EXPECT_FALSE(SquareAttacked(Sq("d3"), White));
  EXPECT_TRUE(SquareAttacked(Sq("a8"), White));   // rook
  EXPECT_FALSE(KingAttacked(White));
  EXPECT_FALSE(KingAttacked(Black));
}

}  // namespace
