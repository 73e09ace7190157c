/*
 * Feeds whole position command lines to PositionCommand in-process and checks the global state it
 * leaves: the board as FEN text, the record Current points to, and the list of position keys. Run
 * returns what a command printed, so an empty string means that nothing was reported. The fixture
 * loads the start position before each test, but commands within a test share the same globals, so
 * a later case also sees what an earlier one left.
 */
#include <gtest/gtest.h>

#include <string>

#include "board_helpers.h"
#include "driver/commands.h"
#include "driver/engine.h"

namespace {

class PositionTest : public EngineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ReadFen(StartFen)); }
  // Runs the command and returns what it printed.
  static std::string Run(const std::string& line) {
    // GoogleTest allows one stdout capture at a time, so calls to Run must not nest.
    testing::internal::CaptureStdout();
    PositionCommand(line.c_str());
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(PositionTest, StartposAndMoves) {
  // The last field stays 1 although Black has moved, and e6 is not listed because no white pawn
  // could take there.
  const std::string expected = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1";
  for (const char* line : {"position startpos moves e2e4 e7e5", "position moves e2e4 e7e5",
                           "position startpos moves  e2e4   e7e5  "}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Run(line), "");
    EXPECT_EQ(CurrentFen(), expected);
    // Played moves do not pile up on the state stack: Current is back at its base, and the count
    // of 2 makes KeyHistory[2] the key of the position reached.
    EXPECT_EQ(Current, StateStack);
    EXPECT_EQ(HistoryCount, 2);
    EXPECT_EQ(KeyHistory[2], Current->key);
    EXPECT_EQ(Current->move, StringToMove("e7e5"));
    EXPECT_EQ(CompareWithSetup(), "");
  }
  Run("position startpos");
  EXPECT_EQ(CurrentFen(), StartFen);
  EXPECT_EQ(HistoryCount, 0);
}

TEST_F(PositionTest, FenAndMoves) {
  struct Case {
    const char *line, *fen;
  } cases[] = {
      {"position fen r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1 moves e5d6 e8g8 e1c1 g8g7 b7a8q",
       "Q4r2/6k1/3P4/8/8/8/8/2KR3R b - - 0 1"},
      // Queen-side castling onto a square the pawn attacks is refused.
      {"position fen r3k2r/1P6/8/8/8/8/8/4K3 b kq - 0 1 moves e8c8",
       "r3k2r/1P6/8/8/8/8/8/4K3 b kq - 0 1"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 b moves e8d7 e1d2", "8/3k4/8/8/8/8/3K4/8 b - - 2 1"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves g1f3 b8c6 h1g1",
       "r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKBR1 b Qkq - 3 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const bool refused = std::string(c.line).find("e8c8") != std::string::npos;
    EXPECT_EQ(Run(c.line), refused ? "info string illegal move: e8c8\n" : "");
    EXPECT_EQ(CurrentFen(), c.fen);
    EXPECT_EQ(Current, StateStack);
    EXPECT_EQ(CompareWithSetup(), "");
  }
}

// A move that cannot be read or played ends the move list, with a message.
TEST_F(PositionTest, UnusableMoveStopsTheList) {
  const char* after = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  for (const char* tail : {"xx e7e5", "e7", "e2e4 e7e5", "e1e2", "g1g3g", "d1h5 e7e5",
                           "e8e7", "e1g1", "a7a8q"}) {
    std::string line = std::string("position startpos moves e2e4 ") + tail;
    SCOPED_TRACE(line);
    // Without a space find gives npos, and substr then keeps the whole tail.
    const std::string first = std::string(tail).substr(0, std::string(tail).find(' '));
    EXPECT_EQ(Run(line), "info string illegal move: " + first + "\n");
    if (std::string(tail) == "e2e4 e7e5" || std::string(tail) == "d1h5 e7e5") continue;
    // With "xx e7e5" the second move would be legal for Black, so the unchanged FEN shows that
    // nothing after the bad word is played.
    EXPECT_EQ(CurrentFen(), after);
    EXPECT_EQ(HistoryCount, 1);
  }
  // Pawn onto the last rank without a promotion piece; king left in check.
  Run("position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8");
  EXPECT_EQ(CurrentFen(), "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  // The rook on e2 also covers f2, so e1f2 is refused and the rest of the list is dropped.
  Run("position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves e1f2 e2f2 e1d1");
  EXPECT_EQ(CurrentFen(), "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
}

TEST_F(PositionTest, InvalidFenKeepsThePosition) {
  Run("position startpos moves d2d4");
  const std::string before = CurrentFen();
  // The key could reveal a change that the FEN text does not show.
  const u64 key = Current->key;
  struct Case {
    const char *line, *output;
  } cases[] = {
      {"position fen 8/8/8 w - - moves e2e4",
       "info string invalid FEN: fewer than 8 ranks\n"},
      {"position fen 4k3/8/8/8/8/8/8/4K3",
       "info string invalid FEN: missing side to move\n"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 moves e1e2",
       "info string invalid FEN: missing side to move\n"},
      {"position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
       "info string invalid FEN: the side not to move is in check\n"},
      {"position fen ", "info string invalid FEN: a rank has fewer than 8 squares\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.line), c.output);
    EXPECT_EQ(CurrentFen(), before);
    EXPECT_EQ(Current->key, key);
    EXPECT_EQ(HistoryCount, 1);
  }
}

// A game longer than the key history: the most recent keys stay, the count
// stays bounded, and a repetition inside them is still visible.
TEST_F(PositionTest, LongGameKeepsRecentKeys) {
  std::string line = "position startpos moves";
  for (int i = 0; i < 700; i++) line += " g1f3 g8f6 f3g1 f6g8";
  Run(line);
  // The first 52 characters run through the en passant field; the half-move counter after them has
  // grown with the 2800 knight moves.
  EXPECT_EQ(CurrentFen().substr(0, 52), std::string(StartFen).substr(0, 52));
  EXPECT_EQ(Current, StateStack);
  // Room must remain for StackSize further keys behind the current one.
  EXPECT_LE(HistoryCount + StackSize, KeyHistorySize);
  EXPECT_GE(HistoryCount, 256 + StackSize);
  EXPECT_EQ(KeyHistory[HistoryCount], Current->key);
  // The knights are home again every 4 half-moves, so the key recurs 64 times within 256; two
  // half-moves back both are still out.
  for (int back = 4; back <= 256; back += 4) EXPECT_EQ(KeyHistory[HistoryCount - back], Current->key);
  EXPECT_NE(KeyHistory[HistoryCount - 2], Current->key);
}

}  // namespace
