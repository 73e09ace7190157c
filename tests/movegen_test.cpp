#include "core/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "core/picker.h"
#include "core/tables.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "tests/board_helpers.h"

namespace {

class MoveGen : public EngineTest {
 protected:
  void SetUp() override { ClearHistory(); }

  template <int Us>
  std::vector<ListEntry> Captures(u64 target) {
    Current->target = target;
    i32* end = GenCaptures<Us>(Current->moves);
    EXPECT_EQ(*end, 0);
    return Entries(Current->moves);
  }
  std::vector<ListEntry> Captures() {
    const u64 enemies = Board.bb[Current->turn ^ 1];
    return Current->turn == White ? Captures<White>(enemies) : Captures<Black>(enemies);
  }
  std::vector<std::string> Quiets() {
    if (Current->turn == White)
      GenQuiets<White>(Current->moves);
    else
      GenQuiets<Black>(Current->moves);
    return Moves(Current->moves);
  }
  std::vector<std::string> Evasions(u64 target) {
    Current->target = target;
    if (Current->turn == White)
      GenEvasions<White>(Current->moves);
    else
      GenEvasions<Black>(Current->moves);
    return Moves(Current->moves);
  }
  static bool Has(const std::vector<std::string>& moves, const std::string& m) {
    return std::find(moves.begin(), moves.end(), m) != moves.end();
  }
};

TEST_F(MoveGen, QuietsOfTheInitialPositionInOrder) {
  SetUpPosition(StartFen);
  GenQuiets<White>(Current->moves);
  const std::vector<ListEntry> list = Entries(Current->moves);
  const std::vector<std::string> expected = {"a2a4", "a2a3", "b2b4", "b2b3", "c2c4", "c2c3", "d2d4",
                                             "d2d3", "e2e4", "e2e3", "f2f4", "f2f3", "g2g4", "g2g3",
                                             "h2h4", "h2h3", "b1a3", "b1c3", "g1f3", "g1h3"};
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); i++) {
    EXPECT_EQ(list[i].move, expected[i]);
    EXPECT_EQ(list[i].score, 0);
  }
}

TEST_F(MoveGen, BlackPawnPushesAscendDoubleStepFirst) {
  SetUpPosition("4k3/p6p/8/8/8/8/8/4K3 b - - 0 1");
  const std::vector<std::string> expected = {"a7a5", "a7a6", "h7h5", "h7h6", "e8d7",
                                             "e8e7", "e8f7", "e8d8", "e8f8"};
  EXPECT_EQ(Quiets(), expected);
}

TEST_F(MoveGen, QuietScoresComeFromHistory) {
  SetUpPosition(StartFen);
  History[WhiteKnight][Sq("f3")] = 0x0102;  // 256 * 1 / 2
  GenQuiets<White>(Current->moves);
  const std::vector<ListEntry> list = Entries(Current->moves);
  EXPECT_EQ(list[Find(list, "g1f3")].score, 128);
  EXPECT_EQ(list[Find(list, "g1h3")].score, 0);
}

TEST_F(MoveGen, GainQuietsFilterByMarginAndScoreByGain) {
  SetUpPosition(StartFen);
  std::fill(&Gain[0][0], &Gain[0][0] + 16 * 4096, i16(0));
  Gain[WhitePawn][Sq("e2") * 64 + Sq("e4")] = 30;
  Gain[WhiteKnight][Sq("g1") * 64 + Sq("f3")] = 12;
  Current->margin = 12;
  GenGainQuiets<White>(Current->moves);
  const std::vector<ListEntry> list = Entries(Current->moves);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].move, "e2e4");
  EXPECT_EQ(list[0].score, 30 + 0x4000);
  EXPECT_EQ(list[1].move, "g1f3");
  EXPECT_EQ(list[1].score, 12 + 0x4000);
  std::fill(&Gain[0][0], &Gain[0][0] + 16 * 4096, i16(0));
}

TEST_F(MoveGen, EnPassantAndPushPromotionsIgnoreTheTarget) {
  // Nothing of White attacks a black piece, so only these two remain.
  SetUpPosition("4k3/P7/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const std::vector<ListEntry> list = Captures();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].move, "e5d6");
  EXPECT_EQ(list[0].score, (1 * 8 + 6) << 8);
  EXPECT_EQ(list[1].move, "a7a8q");
  EXPECT_EQ(list[1].score, 0x2100);
}

TEST_F(MoveGen, PromotionsQueenAndCheckingKnightOnly) {
  struct Case {
    const char* fen;
    std::vector<std::pair<std::string, int>> expected;
  };
  const Case cases[] = {
      // Push: the knight checks the king on d6 from e8.
      {"8/4P3/3k4/8/8/8/8/K7 w - - 0 1", {{"e7e8q", 0x2100}, {"e7e8n", 0}}},
      // Push without a knight check.
      {"8/4P3/8/2k5/8/8/8/K7 w - - 0 1", {{"e7e8q", 0x2100}}},
      // Captures: towards the h-file first; a queen victim scores like the
      // plain promotion, a knight victim 0x1000 | 0x2100; the checking
      // knight promotion scores as a pawn capture.
      {"1n1q4/2P2k2/8/8/8/8/8/K7 w - - 0 1",
       {{"c7c8q", 0x2100}, {"c7d8q", 0x2100}, {"c7d8n", (4 * 8 + 6) << 8}, {"c7b8q", 0x3100}}},
      // Black, mirrored.
      {"k7/8/8/8/8/8/2p2K2/1N1Q4 b - - 0 1",
       {{"c2c1q", 0x2100}, {"c2d1q", 0x2100}, {"c2d1n", (4 * 8 + 6) << 8}, {"c2b1q", 0x3100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpPosition(c.fen);
    const std::vector<ListEntry> list = Captures();
    ASSERT_EQ(list.size(), c.expected.size());
    for (size_t i = 0; i < list.size(); i++) {
      EXPECT_EQ(list[i].move, c.expected[i].first);
      EXPECT_EQ(list[i].score, c.expected[i].second);
    }
  }
}

TEST_F(MoveGen, CaptureOrderAndScores) {
  // Pawn captures (h-file side group, then a-file side group, each by
  // origin), king, knights, then sliders by square.
  SetUpPosition("4k3/8/2r1n3/1q1P4/2N5/4b3/3B1PK1/8 w - - 0 1");
  const std::vector<ListEntry> list = Captures();
  const std::vector<std::pair<std::string, int>> expected = {{"d5e6", (2 * 8 + 6) << 8},
                                                             {"f2e3", (2 * 8 + 6) << 8},
                                                             {"d5c6", (3 * 8 + 6) << 8},
                                                             {"c4e3", (2 * 8 + 5) << 8},
                                                             {"d2e3", (2 * 8 + 4) << 8}};
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); i++) {
    EXPECT_EQ(list[i].move, expected[i].first);
    EXPECT_EQ(list[i].score, expected[i].second);
  }
}

TEST_F(MoveGen, KingCapturesAvoidDefendedPieces) {
  SetUpPosition("4k3/8/8/8/8/3r4/3pK3/8 w - - 0 1");
  const std::vector<ListEntry> list = Captures();
  // d2 is defended by the rook on d3; d3 is not defended.
  EXPECT_EQ(Find(list, "e2d2"), -1);
  ASSERT_NE(Find(list, "e2d3"), -1);
  EXPECT_EQ(list[Find(list, "e2d3")].score, (3 * 8 + 7) << 8);
}

TEST_F(MoveGen, CastlingConditions) {
  struct Case {
    const char* fen;
    bool kingSide, queenSide;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, true},      // f1 attacked
      {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, true},     // g1 attacked
      {"r3k2r/8/8/8/1b6/8/8/R3K2R w KQkq - 0 1", false, false},  // in check
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", true, true},      // b1 attacked: allowed
      {"3rk2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", true, false},      // d1 attacked
      {"2r1k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", true, false},     // c1 attacked
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", true, false},    // b1 occupied
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", false, true},    // g1 occupied
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", false, true},    // f1 occupied
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", true, false},      // rights
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpPosition(c.fen);
    const std::vector<std::string> q = Quiets();
    EXPECT_EQ(Has(q, "e1g1"), c.kingSide);
    EXPECT_EQ(Has(q, "e1c1"), c.queenSide);
  }
  SetUpPosition("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  const std::vector<std::string> q = Quiets();
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[0], "e8g8");
  EXPECT_EQ(q[1], "e8c8");
}

TEST_F(MoveGen, CastlingIsScoredByTheKingsHistory) {
  SetUpPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  History[WhiteKing][Sq("g1")] = 0x0304;  // 256 * 3 / 4
  GenQuiets<White>(Current->moves);
  const std::vector<ListEntry> list = Entries(Current->moves);
  ASSERT_EQ(list[0].move, "e1g1");
  EXPECT_EQ(list[0].score, 192);
  EXPECT_EQ(Kind(Current->moves[0]), KindCastling);
}

TEST_F(MoveGen, DoubleCheckGivesKingMovesOnly) {
  // Rook a1 and knight f3 both check; the white rook could take a1.
  SetUpPosition("4k3/8/8/8/8/5n2/R7/r3K3 w - - 0 1");
  std::vector<std::string> moves = Evasions(~u64(0));
  std::sort(moves.begin(), moves.end());
  // f1 lies on the rook's line (hidden behind the king), d1/d2 are attacked.
  EXPECT_EQ(moves, (std::vector<std::string>{"e1e2", "e1f2"}));

  // Three checkers, possible only from a set-up position: the king does not
  // step along the third one's file either (e3 stays attacked by the rook).
  SetUpPosition("4r3/7b/8/8/r3K3/8/8/7k w - - 0 1");
  moves = Evasions(~u64(0));
  std::sort(moves.begin(), moves.end());
  EXPECT_EQ(moves, (std::vector<std::string>{"e4d5", "e4f3"}));
}

TEST_F(MoveGen, EvasionsByKind) {
  // Rook check on the rank: block, capture, king steps off the line.
  SetUpPosition("7k/8/8/8/r4K2/1P6/2P5/8 w - - 0 1");
  const std::vector<std::string> all = Evasions(~u64(0));
  EXPECT_TRUE(Has(all, "b3b4"));
  EXPECT_TRUE(Has(all, "c2c4"));
  EXPECT_FALSE(Has(all, "c2c3"));
  EXPECT_FALSE(Has(all, "f4g4"));  // along the checking line
  EXPECT_FALSE(Has(all, "f4e4"));
  EXPECT_TRUE(Has(all, "f4f5"));
  // A restricted target: no plain interposing pushes.
  const std::vector<std::string> some = Evasions(Board.bb[Black]);
  EXPECT_FALSE(Has(some, "b3b4"));
  EXPECT_FALSE(Has(some, "c2c4"));

  // A promotion by a push onto the blocking square, whatever the target.
  SetUpPosition("r3K3/2P5/8/8/8/8/8/7k w - - 0 1");
  EXPECT_TRUE(Has(Evasions(Board.bb[Black]), "c7c8q"));
  const std::vector<std::string> full = Evasions(~u64(0));
  EXPECT_TRUE(Has(full, "c7c8q"));
  EXPECT_FALSE(Has(full, "c7c8n"));
  EXPECT_FALSE(Has(full, "e8f8"));
  EXPECT_TRUE(Has(full, "e8e7"));

  // En passant takes the checking pawn; the king may take it too.
  SetUpPosition("4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
  const std::vector<std::string> ep = Evasions(~u64(0));
  EXPECT_TRUE(Has(ep, "e5d6"));
  EXPECT_TRUE(Has(ep, "e4d5"));

  // A pawn capturing the checker on the last rank promotes to a queen.
  SetUpPosition("3r4/4P3/8/8/8/8/8/3K3k w - - 0 1");
  const std::vector<std::string> promo = Evasions(Board.bb[Black] & ~Bit(Sq("d8")));
  EXPECT_TRUE(Has(promo, "e7d8q"));
  EXPECT_FALSE(Has(promo, "e7d8n"));

  // Knights and sliders block or capture; scores are the mover's rank alone
  // onto an empty square.
  SetUpPosition("4r1k1/8/8/8/1B6/8/2N5/4K3 w - - 0 1");
  Current->target = ~u64(0);
  GenEvasions<White>(Current->moves);
  const std::vector<ListEntry> list = Entries(Current->moves);
  EXPECT_NE(Find(list, "c2e3"), -1);
  EXPECT_NE(Find(list, "b4e7"), -1);
  EXPECT_EQ(list[Find(list, "c2e3")].score, 5 << 8);
  EXPECT_EQ(list[Find(list, "b4e7")].score, 4 << 8);
}

// Every move GenChecks yields gives check by GivesCheck, and every capture
// outside the target or non-capture that GivesCheck accepts is yielded, apart
// from the moves the generator leaves out by design (double steps, moves of
// pawns on the seventh rank, castling, en passant).
TEST_F(MoveGen, ChecksAgreeWithGivesCheck) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1",
      "3k4/2n1n3/3P4/8/8/3R4/8/3K4 w - - 0 1",  // pawn discovers from the rook
      "k7/8/8/3N4/8/8/6B1/K7 w - - 0 1",        // knight discovers from the bishop
      "k7/8/8/8/K7/8/8/R7 w - - 0 1",           // king discovers from the rook
      "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",
      "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R b KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 b - - 0 10",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    SetUpPosition(fen);
    const int us = Current->turn;
    // Leave the pawns out of the target so that some captures are checks.
    const u64 target = Board.bb[us ^ 1] & ~Board.bb[WhitePawn + (us ^ 1)];
    Current->target = target;
    if (us == White)
      GenChecks<White>(Current->moves);
    else
      GenChecks<Black>(Current->moves);
    std::vector<std::string> checks = Moves(Current->moves);
    std::set<std::string> got(checks.begin(), checks.end());
    EXPECT_EQ(got.size(), checks.size()) << "duplicates";
    for (const std::string& m : checks) EXPECT_TRUE(GivesCheck(M(m.c_str()))) << m;

    // All moves: quiets plus every capture.
    std::vector<int> all;
    Current->target = Board.bb[us ^ 1];
    i32* end = us == White ? GenCaptures<White>(Current->moves) : GenCaptures<Black>(Current->moves);
    end = us == White ? GenQuiets<White>(end) : GenQuiets<Black>(end);
    for (i32* e = Current->moves; *e; e++) all.push_back(*e & 0xffff);
    Current->target = target;
    for (int m : all) {
      const int from = From(m), to = To(m), piece = Board.square[from];
      if (m & 0xf000) continue;  // castling, en passant, promotions
      if (target & Bit(to)) continue;
      if (IsPawn(piece) && (from ^ to) == 16) continue;
      if (IsKing(piece) && !(Current->xray[us] & Bit(from))) continue;
      if (GivesCheck(m)) {
        EXPECT_TRUE(got.count(MoveText(m))) << MoveText(m);
      }
    }
  }
}

// The whole list of a generator in order, with scores, and the colour-flipped
// position's list as the same set of moves and scores (its order differs:
// pieces and squares are taken in ascending square order for either side).
struct OrderCase {
  const char* name;
  const char* fen;
  bool evasions;  // else checks
  bool restricted;  // target: enemy pieces without pawns (checks) or enemy pieces (evasions); else all squares
  std::vector<std::pair<std::string, int>> expected;
};

std::string FlipMoveText(std::string m) {
  m[1] = char('1' + '8' - m[1]);
  m[3] = char('1' + '8' - m[3]);
  return m;
}

TEST_F(MoveGen, ChecksAndEvasionsInOrderWithScores) {
  const OrderCase cases[] = {
      // Knight checks by knight square (b3 before h3), then pawn checks (the
      // capture before the push), diagonal checks by the light bishop and the
      // queen, straight checks by the rook and the queen; the pawn on d5 lies
      // outside the target, so taking it with check is a check move.
      {"checks",
       "8/8/4k3/3p4/Q1P2P2/1N5N/4B3/K5R1 w - - 0 1",
       false,
       true,
       {{"b3d4", 0x500},
        {"b3c5", 0x500},
        {"h3g5", 0x500},
        {"c4d5", 0xe00},
        {"f4f5", 0},
        {"e2g4", 0x400},
        {"a4d7", 0x200},
        {"g1g6", 0x300},
        {"a4a6", 0x200},
        {"a4c6", 0x200},
        {"a4e8", 0x200}}},
      // Bishop check from a5: king moves (not d2 on the line), the single push
      // block, the double step block, knights onto the line or the checker,
      // then the rook block.
      {"evasions",
       "1R6/8/7k/b7/2N5/8/1PP5/1N2K3 w - - 0 1",
       true,
       false,
       {{"e1d1", 0x700},
        {"e1f1", 0x700},
        {"e1e2", 0x700},
        {"e1f2", 0x700},
        {"c2c3", 0},
        {"b2b4", 0},
        {"b1d2", 0x500},
        {"b1c3", 0x500},
        {"c4d2", 0x500},
        {"c4a5", 0x1500},
        {"b8b4", 0x300}}},
      // Restricted to enemy pieces: only the capture of the checker is left.
      {"evasions onto enemy pieces", "1R6/8/7k/b7/2N5/8/1PP5/1N2K3 w - - 0 1", true, true, {{"c4a5", 0x1500}}},
  };
  for (const OrderCase& c : cases) {
    for (int flipped = 0; flipped < 2; flipped++) {
      const std::string fen = flipped ? FlipFen(c.fen) : c.fen;
      SCOPED_TRACE(std::string(c.name) + ": " + fen);
      SetUpPosition(fen.c_str());
      const int us = Current->turn, them = us ^ 1;
      Current->target = !c.restricted ? ~u64(0)
                        : c.evasions  ? Board.bb[them]
                                      : Board.bb[them] & ~Board.bb[WhitePawn + them];
      if (c.evasions)
        us == White ? GenEvasions<White>(Current->moves) : GenEvasions<Black>(Current->moves);
      else
        us == White ? GenChecks<White>(Current->moves) : GenChecks<Black>(Current->moves);
      std::vector<std::pair<std::string, int>> got;
      for (const ListEntry& e : Entries(Current->moves)) got.push_back({e.move, e.score});
      std::vector<std::pair<std::string, int>> expected = c.expected;
      if (flipped) {
        for (auto& e : expected) e.first = FlipMoveText(e.first);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
      }
      EXPECT_EQ(got, expected);
    }
  }
}

TEST_F(MoveGen, DiscoveredChecks) {
  struct Case {
    const char* fen;
    std::vector<std::pair<std::string, int>> expected;  // the discovered checks, in order
  };
  const Case cases[] = {
      // The pawn's push stays on the rook's file; its captures discover.
      {"3k4/2n1n3/3P4/8/8/3R4/8/3K4 w - - 0 1", {{"d6c7", 0x5000}, {"d6e7", 0x5000}}},
      // Every knight move leaves the bishop's diagonal.
      {"k7/8/8/3N4/8/8/6B1/K7 w - - 0 1",
       {{"d5c3", 0x4000},
        {"d5e3", 0x4000},
        {"d5b4", 0x4000},
        {"d5f4", 0x4000},
        {"d5b6", 0x4000},
        {"d5f6", 0x4000},
        {"d5c7", 0x4000},
        {"d5e7", 0x4000}}},
      // The king steps off the rook's file, not onto attacked squares.
      {"k7/8/8/8/K7/8/8/R7 w - - 0 1", {{"a4b3", 0x4000}, {"a4b4", 0x4000}, {"a4b5", 0x4000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpPosition(c.fen);
    Current->target = 0;  // captures count as checks too
    GenChecks<White>(Current->moves);
    const std::vector<ListEntry> list = Entries(Current->moves);
    ASSERT_GE(list.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); i++) {
      EXPECT_EQ(list[i].move, c.expected[i].first);
      EXPECT_EQ(list[i].score, c.expected[i].second);
    }
  }
}

}  // namespace
