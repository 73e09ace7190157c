/*
 * Runs the staged move picker and the move predicates beside it on small set-up positions and
 * compares them with moves worked out by hand, with the generators or with the board after the
 * move. Everything goes through shared engine state: a test loads a position, then writes stage,
 * killers, flags, target or history into the current node and tables, and only then calls the code
 * under test. One helper drains the picker and keeps each move with the stage it left behind;
 * other tests fill the node's move list by hand to look at selection or scoring alone. The last
 * tests go through the position command and the game-move check, which must accept
 * under-promotions too.
 */
#include "core/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/tables.h"
#include "driver/commands.h"
#include "driver/engine.h"
#include "search/history.h"
#include "tests/board_helpers.h"

namespace {

// A move word of the text with the given kind (for kinds no text yields).
int MoveOf(const char* text, int kind) { return MakeMoveWord(Sq(text), Sq(text + 2), kind); }

// Fixture for all tests here. The picker takes its input from the current node and not from
// arguments, so the helpers write that node and a test has to load its position before using them.
class Picker : public EngineTest {
 protected:
  // Quiet moves are ordered by history, a table shared by the whole program. Without clearing it,
  // counts written by one test would change the order another one expects.
  void SetUp() override { ClearHistory(); }

  struct Picked {
    std::string move;
    int stage;  // stage after the move was handed out
  };
  // Runs the picker of the current node from a stage to the end.
  static std::vector<Picked> RunPicker(int stage, int killer0 = 0, int killer1 = 0, int flags = 0) {
    // Stage, killers and flags are the inputs this helper replaces. The node's target is not
    // touched, so a test that needs a narrower target sets it before the call.
    Current->stage = u8(stage);
    Current->killer[0] = u16(killer0);
    Current->killer[1] = u16(killer1);
    Current->search_flags = u8(flags);
    std::vector<Picked> out;
    // A move word of zero is the picker's end signal, so it is never recorded.
    while (int m = NextMove()) {
      out.push_back({MoveText(m), Current->stage});
      // Stops a picker that never reports its end. No position used with this helper comes near
      // 300 moves, so a list of 301 entries shows up as a failed count instead of an endless loop.
      if (out.size() > 300) break;
    }
    return out;
  }
  static std::vector<std::string> MovesOf(const std::vector<Picked>& picked) {
    std::vector<std::string> out;
    for (const Picked& p : picked) out.push_back(p.move);
    return out;
  }
};

// List entries are compared as whole integers with the score above the move word, so the move
// decides between equal scores. Here d2d3 beats b2b3 at score 7, then c2c3 beats a2a3 at score 5.
TEST_F(Picker, PickBestTakesTheLargestAndKeepsListOrderForEqualScores) {
  SetUpPosition(StartFen);
  const int a = M("a2a3"), b = M("b2b3"), c = M("c2c3"), d = M("d2d3");
  i32* list = Current->moves;
  list[0] = Entry(a, 5);
  list[1] = Entry(b, 7);
  list[2] = Entry(c, 5);
  list[3] = Entry(d, 7);
  // A zero entry ends the list; the fifth call below meets it and returns 0.
  list[4] = 0;
  // The selection continues from this cursor at each call, so it has to be put back to the head of
  // the list before the second round further down.
  Current->current = list;
  // Entries of equal score compare by their move value.
  EXPECT_EQ(PickBest(), d);  // 7 with the larger move value
  EXPECT_EQ(PickBest(), b);
  EXPECT_EQ(PickBest(), c);
  EXPECT_EQ(PickBest(), a);
  EXPECT_EQ(PickBest(), 0);

  // Truly equal entries (same move twice): the first is taken first.
  list[0] = Entry(a, 3);
  list[1] = Entry(b, 9);
  list[2] = Entry(a, 3);
  list[3] = 0;
  Current->current = list;
  EXPECT_EQ(PickBest(), b);
  // Selection works in place and settles one slot per call. The entry with score 9 was in slot 1
  // and now stands in slot 0, while slots 1 and 2 hold the two equal entries still to be picked.
  EXPECT_EQ(list[0], Entry(b, 9));
  EXPECT_EQ(list[1], Entry(a, 3));  // the old first entry took the maximum's slot
}

// Follows one node through its stages: winning captures, first killer, second killer, quiets,
// losing captures. Both killers are quiet moves that can be played here, so each killer stage has
// something to hand out.
TEST_F(Picker, StagesComeInOrder) {
  // Good capture e4xd5, bad capture Qa4xb5 (pawn defended by c6), killers.
  SetUpPosition("4k3/8/2p5/1p1n4/Q3P3/8/8/4K3 w - - 0 1");
  const int k0 = M("e1e2"), k1 = M("a4a5");
  const std::vector<Picked> picked = RunPicker(StageGenCaptures, k0, k1);
  ASSERT_GE(picked.size(), 5u);
  EXPECT_EQ(picked[0].move, "e4d5");
  EXPECT_EQ(picked[0].stage, StageGoodCaptures);
  EXPECT_EQ(picked[1].move, "e1e2");
  // The recorded stage is the one that runs next, not the one that produced the move. The first
  // killer therefore arrives with the second-killer stage already set, and the second killer with
  // quiet generation set.
  EXPECT_EQ(picked[1].stage, StageSecondKiller);
  EXPECT_EQ(picked[2].move, "a4a5");
  EXPECT_EQ(picked[2].stage, StageGenQuiets);
  EXPECT_EQ(picked[3].stage, StageQuiets);
  // The queen would be lost for a pawn after c6xb5, so this capture is held back until the quiet
  // moves are used up.
  EXPECT_EQ(picked.back().move, "a4b5");
  EXPECT_EQ(picked.back().stage, StageBadCaptures);

  // Every capture and quiet move exactly once.
  std::vector<std::string> got = MovesOf(picked);
  std::set<std::string> unique(got.begin(), got.end());
  EXPECT_EQ(unique.size(), got.size());
  // The capture generator takes its destination squares from the node's target, so that must be
  // all black pieces before the full list is built for comparison.
  Current->target = Board.bb[Black];
  i32* end = GenCaptures<White>(Current->moves);
  // Starts where the captures ended, which makes one list of both kinds. Its length equals the
  // number of distinct picked moves only if the picker dropped none, and the killers were not
  // handed out again among the quiets.
  GenQuiets<White>(end);
  EXPECT_EQ(unique.size(), Moves(Current->moves).size());
}

TEST_F(Picker, KillersThatAreNotQuietOrNotPlayableAreSkipped) {
  // Kinds that the killer stages never hand out, and killers not playable here.
  const char* fens[] = {"4k3/8/2p5/1p1n4/Q3P3/8/8/4K3 w - - 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
                        "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"};
  // Pairs a killer with the index of the position it is tried in, since several killers share the
  // first position.
  struct Killer {
    int fen;
    int move;
  };
  const Killer killers[] = {
      {0, MoveOf("a4b5", 0)},               // a capture
      {1, MoveOf("e5d6", FlagEP)},          // en passant
      {2, MoveOf("a7a8", FlagPromoQueen)},  // a promotion
      {0, MoveOf("a4h4", 0)},               // blocked by the pawn on e4
      {0, MoveOf("e8e7", 0)},               // the opponent's piece
      {3, MoveOf("e1g1", FlagCastling)},    // castling through nothing: playable
  };
  for (const Killer& k : killers) {
    SCOPED_TRACE(MoveText(k.move));
    SetUpPosition(fens[k.fen]);
    const std::vector<Picked> picked = RunPicker(StageGenCaptures, k.move, 0);
    // Only the castling move of the last position is a quiet, playable killer.
    const bool playable = k.fen == 3;
    int fromKillerStage = 0, times = 0;
    for (const Picked& p : picked) {
      // These two stage values mark moves that came from a killer stage. The second killer is
      // empty in this test, so the count is 1 for a playable killer and 0 otherwise.
      if (p.stage == StageSecondKiller || p.stage == StageGenQuiets) fromKillerStage++;
      if (p.move == MoveText(k.move)) times++;
    }
    EXPECT_EQ(fromKillerStage, playable ? 1 : 0);
    // A refused killer may still turn up once from its proper stage: a4b5 comes as a capture,
    // while the blocked a4h4 does not come at all.
    EXPECT_LE(times, 1);  // never twice
  }
}

TEST_F(Picker, AKillerIsNeverReturnedTwice) {
  SetUpPosition(StartFen);
  const std::vector<Picked> picked = RunPicker(StageGenCaptures, M("g1f3"), M("e2e4"));
  // The start position has 16 pawn moves and 4 knight moves. Had the quiet stage repeated the two
  // killers, there would be 22 entries.
  ASSERT_EQ(picked.size(), 20u);
  EXPECT_EQ(picked[0].move, "g1f3");
  EXPECT_EQ(picked[1].move, "e2e4");
  std::vector<std::string> got = MovesOf(picked);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 20u);
}

// With the flag set, quiets must come out exactly as generated although one of them has a history
// score. Without it, the same score brings that move to the front.
TEST_F(Picker, GenerationOrderWithSearchFlag) {
  SetUpPosition(StartFen);
  History[WhiteKnight][Sq("f3")] = 0x0102;  // would be picked first
  const std::vector<Picked> picked = RunPicker(StageGenCaptures, 0, 0, PickQuietsUnsorted);
  // The reference list is written 100 entries into the node's move buffer, clear of the 20 moves
  // at its head.
  GenQuiets<White>(Current->moves + 100);
  EXPECT_EQ(MovesOf(picked), Moves(Current->moves + 100));
  const std::vector<Picked> best = RunPicker(StageGenCaptures, 0, 0, 0);
  EXPECT_EQ(best[0].move, "g1f3");
}

// In check there are no separate killer stages: all moves are generated in one list and killers
// only raise the score within it.
TEST_F(Picker, EvasionStageScoresKillersAndHistory) {
  // Check by the rook on e8: blocks by the knight (e3) and the bishop (e7).
  SetUpPosition("4r1k1/8/8/8/1B6/8/2N5/4K3 w - - 0 1");
  // Both killers are king moves. The first scores 0x700 | 0xff = 0x7ff and the second 0x700 | 0xfe
  // = 0x7fe, so they lead the other king moves and come in killer order.
  const std::vector<Picked> picked = RunPicker(StageGenEvasions, M("e1f2"), M("e1d2"));
  ASSERT_GE(picked.size(), 4u);
  // King moves score 0x700 | killer; they come first.
  EXPECT_EQ(picked[0].move, "e1f2");
  EXPECT_EQ(picked[1].move, "e1d2");
  for (const Picked& p : picked) EXPECT_EQ(p.stage, StageEvasions);
}

// Scores are combined by OR, so a base score already in the entry survives: 0x500 becomes 0x5ff
// for the first killer. A move that is no killer gets its history score, which is 0 for an
// untouched cell such as that of e2e3.
TEST_F(Picker, ScoreQuietsOrsKillerAndHistoryScores) {
  SetUpPosition(StartFen);
  Current->killer[0] = u16(M("g1f3"));
  Current->killer[1] = u16(M("b1c3"));
  // The expected 192 is 3 * 256 / 4, with 3 and 4 the high and low byte of this word.
  History[WhitePawn][Sq("e4")] = 0x0304;  // 192
  i32* list = Current->moves;
  list[0] = Entry(M("g1f3"), 0x500);
  list[1] = Entry(M("b1c3"), 0);
  list[2] = Entry(M("e2e4"), 0);
  list[3] = Entry(M("e2e3"), 0);
  list[4] = 0;
  ScoreQuiets(list);
  EXPECT_EQ(list[0], Entry(M("g1f3"), 0x5ff));
  EXPECT_EQ(list[1], Entry(M("b1c3"), 0xfe));
  EXPECT_EQ(list[2], Entry(M("e2e4"), 192));
  EXPECT_EQ(list[3], Entry(M("e2e3"), 0));
}

// A sequence that takes only on chosen squares and then adds checking moves. A capture outside the
// target is still found if it gives check, as e4xd6 does here.
TEST_F(Picker, CapturesOntoTheTargetThenChecks) {
  SetUpPosition("4k3/8/3p4/8/4N3/8/1r6/1R2K3 w - - 0 1");
  Current->target = Bit(Sq("b2"));  // the pawn on d6 is left out
  const std::vector<Picked> picked = RunPicker(StageGenTargetCaptures);
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[0].move, "b1b2");
  EXPECT_EQ(picked[0].stage, StageTargetCaptures);
  // Checks, the capture of the pawn outside the target among them.
  std::vector<std::string> got = MovesOf(picked);
  // Skips the target capture at the front. The checks are compared as a set, so their order among
  // themselves is left open.
  const std::set<std::string> checks(got.begin() + 1, got.end());
  EXPECT_EQ(checks, (std::set<std::string>{"e4d6", "e4f6"}));
  for (size_t i = 1; i < picked.size(); i++) EXPECT_EQ(picked[i].stage, StageChecks);
}

// Judges a single move word against the loaded position, as is needed for moves that did not come
// from its generators. Destination attacks on the king are part of this test; pinned pieces are
// the matter of LegalityFilter below.
TEST_F(Picker, IsPseudoLegalRejects) {
  struct Case {
    const char* fen;
    int move;
    bool expected;
    const char* why;
  };
  const char* open = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // The kind must match the move in both directions: a pawn reaching the last rank needs a
  // promotion kind, and no other move may carry one. Bishop promotions have two kinds by square
  // colour; a8 is a light square, so only the light one passes there. For castling on the queen
  // side, d1 must not be attacked, but b1 may be, because the king does not cross it.
  const Case cases[] = {
      {StartFen, MoveOf("e7e5", 0), false, "opponent's piece"},
      {StartFen, MoveOf("e2e4", 0), true, "double step"},
      {StartFen, MoveOf("c1e3", 0), false, "bishop through a piece"},
      {StartFen, MoveOf("g1f3", 0), true, "knight"},
      {StartFen, MoveOf("g1e2", 0), false, "onto an own piece"},
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", MoveOf("e3e5", 0), false, "double step off the second rank"},
      {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", MoveOf("e2e4", 0), false, "double step through a piece"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", MoveOf("a7a8", 0), false, "last rank without promotion"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", MoveOf("a7a8", FlagPromoQueen), true, "queen promotion"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", MoveOf("a7a8", FlagPromoRook), true, "rook promotion"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", MoveOf("a7a8", FlagPromoLight), true, "light bishop on a8"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", MoveOf("a7a8", FlagPromoDark), false, "dark bishop on a8"},
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", MoveOf("a2a3", FlagPromoQueen), false,
       "promotion off the last rank"},
      {"4k3/8/8/8/8/8/8/4K2Q w - - 0 1", MoveOf("h1h8", FlagPromoQueen), false, "promotion by a queen"},
      {"4k3/4p3/8/8/8/8/8/4RK2 w - - 0 1", MoveOf("e1e8", 0), false, "onto the king"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", MoveOf("e5d6", FlagEP), true, "en passant"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", MoveOf("e5d6", 0), false, "diagonal onto an empty square"},
      {"4k3/8/8/3p4/8/8/8/B3K3 w - d6 0 1", MoveOf("a3d6", FlagEP), false, "en passant by a bishop"},
      {"4k3/8/8/3p3P/8/8/8/4K3 w - d6 0 1", MoveOf("h5d6", FlagEP), false, "en passant from afar"},
      {open, MoveOf("e1g1", FlagCastling), true, "castling"},
      {open, MoveOf("e1c1", FlagCastling), true, "castling queen side"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", MoveOf("e1g1", FlagCastling), false, "no right"},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", MoveOf("e1g1", FlagCastling), false, "f1 attacked"},
      {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", MoveOf("e1g1", FlagCastling), false, "g1 attacked"},
      {"r2rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", MoveOf("e1c1", FlagCastling), false, "d1 attacked"},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", MoveOf("e1c1", FlagCastling), true, "b1 attacked"},
      {open, MoveOf("e1g1", 0), false, "two steps without the castling kind"},
      {open, MoveOf("a1a2", FlagCastling), false, "castling kind on a rook"},
      {open, MoveOf("e1e2", 0x3000), false, "no such kind"},
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", MoveOf("e1d1", 0), false, "king onto an attacked square"},
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", MoveOf("e1e2", 0), true, "king"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.why);
    SetUpPosition(c.fen);
    EXPECT_EQ(IsPseudoLegal(c.move), c.expected);
  }
}

// The answer has to come from the position before the move, without making it. The cases cover
// direct checks by each kind of piece tried, lines opened by the moving piece, and blocked lines.
TEST_F(Picker, GivesCheck) {
  struct Case {
    const char* fen;
    const char* move;
    int kind;
    bool expected;
  };
  // Traced for lines: with the rook on e1 and the king on e8, e2c3 opens the file and is a check,
  // but a pawn on e6 turns the answer to false. Promotions look only along the rank: with the king
  // on a8, e7e8 counts as check for a knight as well as a queen, and a piece on b8 ends it.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1d2", 0, false},
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "f1g3", 0, false},
      {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2d4", 0, false},
      {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2f4", 0, false},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "d4f5", 0, false},
      {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4d6", 0, true},
      {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4c5", 0, false},
      {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5f7", 0, false},
      {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5d7", 0, false},
      {"1k6/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5d7", 0, true},
      // Promotion on the king's rank: a check even for a knight.
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", FlagPromoKnight, true},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", FlagPromoQueen, true},
      {"kn6/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", FlagPromoQueen, false},
      // Discovered check and its line.
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", 0, true},
      {"4k3/8/4p3/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", 0, false},
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 0, true},
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a7", 0, false},
      {"4k3/8/B7/8/8/8/8/6K1 w - - 0 1", "a6b5", 0, true},
      {"4k3/8/8/8/8/2B5/8/6K1 w - - 0 1", "c3b4", 0, false},
      {"4k3/8/8/8/8/8/3P4/6K1 w - - 0 1", "d2d4", 0, false},
      {"4k3/8/8/8/8/5P2/8/6K1 w - - 0 1", "f3f4", 0, false},
      {"4k3/8/8/5P2/8/8/8/6K1 w - - 0 1", "f5f6", 0, false},
      {"4k3/8/5P2/8/8/8/8/6K1 w - - 0 1", "f6f7", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    SetUpPosition(c.fen);
    EXPECT_EQ(GivesCheck(MoveOf(c.move, c.kind)), c.expected);
  }
}

// GivesCheck judged before the move agrees with the check seen after it,
// apart from what it leaves out by design (castling rook checks, en-passant
// discoveries, promotions).
TEST_F(Picker, GivesCheckAgreesWithTheBoardAfterTheMove) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "3k4/2n1n3/3P4/8/8/3R4/8/3K4 w - - 0 1",
      "k7/8/8/3N4/8/8/6B1/K7 w - - 0 1",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    SetUpPosition(fen);
    const int us = Current->turn;
    Current->target = Board.bb[us ^ 1];
    // The generators take the side as a template argument, so the side to move has to be turned
    // into one of two instantiations.
    i32* end = us == White ? GenCaptures<White>(Current->moves) : GenCaptures<Black>(Current->moves);
    if (us == White)
      GenQuiets<White>(end);
    else
      GenQuiets<Black>(end);
    std::vector<int> moves;
    // The low 16 bits of an entry are the move word; the score sits above them. The copy keeps the
    // loop independent of the node's list while moves are made and unmade.
    for (i32* e = Current->moves; *e; e++) moves.push_back(*e & 0xffff);
    int tested = 0;
    for (int m : moves) {
      // A nonzero kind means castling, en passant or promotion, the cases where prediction and
      // board may differ. Moves that fail the legality filter are not made at all.
      if ((m & 0xf000) || !PassesLegalityFilter(m)) continue;
      // Must be asked before the move is made, because the prediction reads the position the move
      // starts from.
      const bool predicted = GivesCheck(m);
      MakeMove(m);
      // After the move the turn has passed to the opponent, so this asks about the king that may
      // have been checked.
      const bool actual = KingAttacked(Current->turn);
      UnmakeMove(m);
      // Rebuilds the attack maps and x-ray sets for the restored position, so that the next move
      // is filtered and predicted from its own data.
      FillAttackMaps();
      EXPECT_EQ(predicted, actual) << MoveText(m);
      tested++;
    }
    // Guards against a position where every move was skipped and nothing was compared.
    EXPECT_GT(tested, 0);
  }
}

// A move touches a set of squares when it leaves one of them or when the moved piece attacks one
// from its new square that it did not attack before. The bishop on c1 already sees d2 and f4, so
// only squares such as d4 and f2 are new from e3.
TEST_F(Picker, MoveTouches) {
  SetUpPosition("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
  const int m = M("c1e3");
  EXPECT_TRUE(MoveTouches(m, Bit(Sq("d4"))));  // diagonally next to e3, new
  EXPECT_TRUE(MoveTouches(m, Bit(Sq("f2"))));
  EXPECT_FALSE(MoveTouches(m, Bit(Sq("f4"))));  // on the diagonal from c1 already
  EXPECT_FALSE(MoveTouches(m, Bit(Sq("d2"))));  // attacked from c1 already
  EXPECT_TRUE(MoveTouches(m, Bit(Sq("c1"))));   // leaves it
  EXPECT_FALSE(MoveTouches(m, Bit(Sq("e4"))));  // not on a diagonal of e3
  EXPECT_FALSE(MoveTouches(m, 0));
  EXPECT_TRUE(MoveTouches(M("e1e2"), Bit(Sq("e1"))));
  // From e2 the king newly borders e3, yet the answer is no: for this king move, leaving a square
  // of the set counts but the new neighbour does not.
  EXPECT_FALSE(MoveTouches(M("e1e2"), Bit(Sq("e3"))));
  SetUpPosition("4k3/8/8/8/8/8/3P4/1N2K3 w - - 0 1");
  EXPECT_TRUE(MoveTouches(M("d2d3"), Bit(Sq("e4"))));
  EXPECT_TRUE(MoveTouches(M("b1c3"), Bit(Sq("d5"))));
  EXPECT_FALSE(MoveTouches(M("b1c3"), Bit(Sq("d4"))));
}

// Asks whether the series of captures on the destination leaves the moving side with at least the
// bound. Bound 0 means no loss, so an even rook trade passes, while giving a rook for a pawn
// passes only once the bound is lowered to -500.
TEST_F(Picker, ExchangeTest) {
  struct Case {
    const char* fen;
    const char* move;
    int bound;
    bool expected;
    const char* why;
  };
  // The x-ray cases depend on pieces joining in once the one in front has captured. On d5 White
  // takes a knight and both sides double rooks: with the rook on d1, White loses two rooks for a
  // knight and two rooks and passes; without it, White gets only a knight and one rook for two
  // rooks and fails.
  const Case cases[] = {
      {"4k3/4p3/3q4/2P5/8/8/8/4K3 w - - 0 1", "c5d6", 0, true, "pawn takes a defended queen"},
      {"4k3/8/2p5/1p6/Q7/8/8/4K3 w - - 0 1", "a4b5", 0, false, "queen takes a pawn defended by a pawn"},
      {"4k3/8/8/1p6/Q7/8/8/4K3 w - - 0 1", "a4b5", 0, true, "undefended"},
      {"4k3/8/3n4/1p6/R7/8/8/4K3 w - - 0 1", "a4b5", 0, false, "rook takes a pawn defended by a knight"},
      {"4k3/8/8/1p6/R7/3b4/8/4K3 w - - 0 1", "a4b5", 0, false, "defended by a bishop"},
      {"4k3/8/8/1p6/R7/3b4/8/4K3 w - - 0 1", "a4b5", -500, true, "within the bound"},
      {"4k3/8/2p5/1p6/8/2N5/8/4K3 w - - 0 1", "c3b5", 0, false, "knight for a pawn"},
      {"4k3/8/2p5/1p6/P7/2N5/8/4K3 w - - 0 1", "c3b5", 0, false, "knight for a pawn, own pawn behind"},
      {"1r2k3/8/8/1r6/8/2N5/8/1R2K3 w - - 0 1", "c3b5", 0, true, "knight takes a defended rook"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", 0, true, "king"},
      {"1r2k3/8/8/8/8/8/8/1R2K3 w - - 0 1", "b1b8", 0, true, "even rook trade"},
      {"1r2k3/1n6/8/8/8/8/8/1R2K3 w - - 0 1", "b1b7", 0, false, "rook for a defended knight"},
      // X-ray attackers behind the front piece, for either side.
      {"3rk3/3r4/8/R2n4/8/8/3R4/3RK3 w - - 0 1", "a5d5", 0, true, "own rook behind own rook"},
      {"3rk3/3r4/8/R2n4/8/8/3R4/4K3 w - - 0 1", "a5d5", 0, false, "enemy rook behind enemy rook"},
      {"4k2q/6b1/8/4p3/8/2B2N2/1Q6/4K3 w - - 0 1", "f3e5", 0, true, "own queen behind own bishop"},
      {"4k2q/6b1/8/4p3/8/2B2N2/8/4K3 w - - 0 1", "f3e5", 0, false, "enemy queen behind enemy bishop"},
      {"4k3/6b1/8/4p3/8/2B2N2/8/4K3 w - - 0 1", "f3e5", 0, true, "one defender each"},
  };
  for (const Case& c : cases) {
    // Each case runs a second time with the sides exchanged. The bound stays the same because it
    // is seen from the side that moves.
    for (int mirrored = 0; mirrored < 2; mirrored++) {
      const std::string fen = mirrored ? FlipFen(c.fen) : c.fen;
      SCOPED_TRACE(fen + " " + c.why);
      SetUpPosition(fen.c_str());
      char text[5] = {c.move[0], c.move[1], c.move[2], c.move[3], 0};
      // Mirrors the ranks and leaves the files: '1' + '8' - '5' is '4', so c5d6 becomes c4d3.
      if (mirrored) text[1] = char('1' + '8' - text[1]), text[3] = char('1' + '8' - text[3]);
      EXPECT_EQ(ExchangeTest(M(text), c.bound), c.expected);
    }
  }
}

// The filter decides whether a move leaves the own king attacked. A pinned piece may slide along
// the line of the pin or take the pinner, but not step off it.
TEST_F(Picker, LegalityFilter) {
  struct Case {
    const char* fen;
    const char* move;
    bool expected;
  };
  // En passant removes two pawns from one rank at once. After e5xd6 the rook on h5 sees the king
  // on a5, unless a pawn on c5 still stands between or there is no rook. In the last case,
  // removing the pawn on e5 opens the diagonal from the queen on c7 to the king on f4.
  const Case cases[] = {
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", false},  // pinned knight
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},   // along the pin
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e7", true},   // takes the pinner
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false},
      {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", true},
      // En passant with both pawns leaving the king's rank.
      {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "e5d6", false},
      {"4k3/8/8/K1PpP2r/8/8/8/8 w - d6 0 1", "e5d6", true},
      {"4k3/8/8/K2pP3/8/8/8/8 w - d6 0 1", "e5d6", true},
      // En passant uncovering a diagonal through the captured pawn (only
      // possible from a FEN's en-passant square).
      {"8/2qP4/8/3Pp3/5K2/8/1r2P1k1/2N5 w - e6 0 39", "d5e6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    SetUpPosition(c.fen);
    EXPECT_EQ(PassesLegalityFilter(M(c.move)), c.expected);
  }
}

// Moves from a GUI: each is checked before it is made; the first that
// cannot be played ends the list with a message.
TEST_F(Picker, PositionCommandPlaysOnlyLegalMoves) {
  struct Case {
    const char* line;
    const char* output;
    const char* fen;
  };
  // Empty output means the whole list was played. Otherwise the message names the first refused
  // move and the FEN shows the position just before it: in the pinned-knight case a2a3 and e8d8
  // are on the board, e2c3 is refused and d8c8 is never tried.
  const Case cases[] = {
      // Under-promotions are played although the search never generates them.
      {"position fen 8/1P6/7k/8/8/8/6p1/K7 w - - 0 1 moves b7b8r g2g1b b8b1 g1h2 b1b8", "",
       "1R6/8/7k/8/8/8/7b/K7 b - - 3 1"},
      {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8n", "", "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8b", "", "1B2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      // Castling as the king's two-square move.
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8", "",
       "2kr3r/8/8/8/8/8/8/R4RK1 w - - 0 1"},
      // Castling through an attacked square, out of check, without the right.
      {"position fen r3k2r/8/8/8/8/8/5r2/R3K2R w KQ - 0 1 moves e1g1 e8g8",
       "info string illegal move: e1g1\n", "r3k2r/8/8/8/8/8/5r2/R3K2R w KQ - 0 1"},
      {"position fen 4k3/8/8/8/1b6/8/8/R3K2R w KQ - 0 1 moves e1c1", "info string illegal move: e1c1\n",
       "4k3/8/8/8/1b6/8/8/R3K2R w KQ - 0 1"},
      {"position fen 4k3/8/8/8/8/8/8/R3K2R w K - 0 1 moves e1c1", "info string illegal move: e1c1\n",
       "4k3/8/8/8/8/8/8/R3K2R w K - 0 1"},
      // A pinned piece leaving its line; the moves after it are dropped.
      {"position fen 4k3/4r3/8/8/8/8/P3N3/4K3 w - - 0 1 moves a2a3 e8d8 e2c3 d8c8",
       "info string illegal move: e2c3\n", "3k4/4r3/8/8/8/P7/4N3/4K3 w - - 1 1"},
      // En passant exposing the king along the rank.
      {"position fen 4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1 moves e5d6", "info string illegal move: e5d6\n",
       "4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1"},
      // The king into check, a pawn step onto the last rank without a piece,
      // an en-passant capture of nothing, text that is no move.
      {"position fen 4k3/8/8/8/8/8/3r4/4K3 w - - 0 1 moves e1e2", "info string illegal move: e1e2\n",
       "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1"},
      {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8", "info string illegal move: b7b8\n",
       "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"},
      {"position startpos moves e2e4 d7d5 e4d6", "info string illegal move: e4d6\n",
       "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
      {"position startpos moves e2e4 e7e5 g1f3 zz9 b8c6", "info string illegal move: zz9\n",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 1"},
      // In check, only moves that answer it.
      {"position fen 4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1 moves a1a2", "info string illegal move: a1a2\n",
       "4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Refusals are reported on standard output, so capturing has to start before the command runs.
    // Reading the text ends the capture, which lets the next case start a new one.
    testing::internal::CaptureStdout();
    PositionCommand(c.line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    char fen[128];
    // Wrapped in a string so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::string(WriteFen(fen, sizeof fen)), c.fen);
  }
}

// IsLegalGameMove accepts exactly the legal moves (all promotion pieces
// included) among every origin, destination and promotion letter.
TEST_F(Picker, GameMovesAreExactlyTheLegalMoves) {
  // Positions chosen for moves that are easily misjudged: castling for both sides, promotions with
  // and without capture, pins, checks, and en passant that is legal or exposes the king.
  const char* fens[] = {
      StartFen,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
      "8/2qP4/8/3Pp3/5K2/8/1r2P1k1/2N5 w - e6 0 39",
      "4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1",
      "4k3/8/8/8/8/5n2/R7/r3K3 w - - 0 1",
  };
  const char* suffixes[] = {"", "q", "r", "b", "n"};
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    SetUpPosition(fen);
    // No chess position has more than 218 legal moves, so 256 entries are enough.
    int legal[256];
    const int n = LegalMoves(legal);
    std::set<std::string> expected;
    for (int i = 0; i < n; i++) expected.insert(MoveText(legal[i]));
    std::set<std::string> accepted;
    for (int from = 0; from < 64; from++)
      for (int to = 0; to < 64; to++)
        for (const char* suffix : suffixes) {
          // Square 12 gives 'a' + 4 and '1' + 1, which is e2. For the empty suffix the fifth
          // character is the terminator itself, so the text ends after four characters.
          const char text[6] = {char('a' + (from & 7)),
                                char('1' + (from >> 3)),
                                char('a' + (to & 7)),
                                char('1' + (to >> 3)),
                                suffix[0],
                                0};
          const int m = StringToMove(text);
          // Zero means the text did not parse to a move, so it is skipped before the legality
          // check.
          if (m && IsLegalGameMove(m)) accepted.insert(MoveText(m));
        }
    // Equality of the sets tests both directions: an illegal move that is accepted appears as an
    // extra entry, and a legal one that is refused as a missing entry.
    EXPECT_EQ(accepted, expected);
  }
}

}  // namespace
