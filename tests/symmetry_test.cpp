// Colour symmetry of the evaluation: a position and its colour-flipped copy
// evaluate the same from the side to move's view, and both population-count
// builds agree, over the data files and positions of long random play-outs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/makemove.h"
#include "eval/material.h"
#include "eval_helpers.h"

namespace {

struct Sample {
  std::string fen;
  int reversible;
  int inlineScore;  // evaluation where the play-out reached it (0 for file positions)
  bool played;
};

// Positions along a random play-out from the position on the board (at most
// plies moves, every second position from the fourth ply on).
void PlayOut(int plies, u64& seed, std::vector<Sample>& out) {
  char fen[128];
  int moves[256];
  for (int ply = 0; ply < plies && Ply() < StackSize - 2; ply++) {
    const int n = LegalMoves(moves);
    if (n == 0) break;
    MakeMove(moves[NextRandom(seed) % u64(n)]);
    if (ply < 3 || ply % 2) continue;
    Evaluate();
    out.push_back({WriteFen(fen, sizeof fen), Current->reversible, Current->score, true});
    // Every fourth position once more with a long reversible run (51..114 plies)
    // for the damping and the score-0 tie it produces at 114.
    if (ply % 8 == 0) out.push_back({out.back().fen, 51 + int(out.size() % 64), 0, false});
  }
}

// The Black form of the blocked rook pawn rule differs from the mirror of
// White's: it asks for a black pawn on rank 3 with a black pawn below it
// where the mirror would ask for a white pawn below it.  True when, with
// Black the side ahead in the position on the board, the two forms disagree
// and their king condition holds, so the rule can act differently.
bool BlockedRookPawnFormsDiffer() {
  if (Current->material & MaterialOverflow || !BlackLoneBishop(MaterialTable[Current->material])) return false;
  const u64 bp = Board.bb[BlackPawn], wp = Board.bb[WhitePawn];
  if (bp & ~(File[0] | File[7])) return false;
  const bool blackForm = (bp & Rank[2] & ((bp & Rank[1]) << 8)) != 0;
  const bool mirrorForm = (bp & Rank[2] & ((wp & Rank[1]) << 8)) != 0;
  if (blackForm == mirrorForm) return false;
  const u64 wk = Board.bb[WhiteKing];
  const u64 queenSide = 0x0707, kingSide = 0xe0e0;
  return (!(bp & File[7]) && (wk & queenSide)) || (!(bp & File[0]) && (wk & kingSide));
}

struct Evaluated {
  int score;
  bool inRange;
  int damped;
  bool formsDiffer;  // only meaningful when Black is the side ahead
};

Evaluated EvaluateSample(const std::string& fen, int reversible, bool hw, int& other) {
  LoadFen(fen);
  Current->reversible = u8(reversible);
  Evaluated e{};
  e.score = EvalWith(hw);
  e.inRange = !(Current->material & MaterialOverflow);
  e.damped = DetailWith(hw).damped;
  e.formsDiffer = BlockedRookPawnFormsDiffer();
  other = HasPopcnt ? EvalWith(!hw) : e.score;
  return e;
}

class Symmetry : public EngineTest {};

TEST_F(Symmetry, FlippedPositionsEvaluateTheSame) {
  std::vector<std::string> starts = DataFens("perft.epd");
  const std::vector<std::string> openings = DataFens("openings.epd");
  ASSERT_GE(starts.size(), 150u);
  ASSERT_GE(openings.size(), 500u);
  starts.insert(starts.end(), openings.begin(), openings.end());

  std::vector<Sample> samples;
  for (const std::string& fen : starts) samples.push_back({fen, 0, 0, false});
  // Black ahead with the blocked rook pawn forms disagreeing: the two
  // intended exceptions of that rule must be recognised.
  for (const char* fen : {"8/8/8/8/8/p7/p7/2K1b2k b - - 0 1", "8/8/8/8/8/p7/P7/2K1b2k b - - 0 1"})
    samples.push_back({fen, 0, 0, false});
  u64 seed = 0x9e3779b97f4a7c15ULL;
  for (const std::string& fen : starts) {
    LoadFen(fen);
    PlayOut(110, seed, samples);
  }
  ASSERT_GE(samples.size(), 5000u);

  int ties = 0, rookPawnForms = 0, failures = 0, damped = 0, outOfRange = 0, zero = 0;
  for (const Sample& s : samples) {
    damped += s.reversible > 50;
    std::string flipped;
    ASSERT_TRUE(FlipFen(s.fen, flipped)) << s.fen;
    int hwOrig, hwFlip;
    const Evaluated a = EvaluateSample(s.fen, s.reversible, false, hwOrig);
    if (s.played && a.score != s.inlineScore) {
      ADD_FAILURE() << "played-out evaluation " << s.inlineScore << " differs from set-up " << a.score << ": "
                    << s.fen;
      failures++;
    }
    const Evaluated b = EvaluateSample(flipped, s.reversible, false, hwFlip);
    outOfRange += !a.inRange;
    zero += a.inRange && a.damped == 0;
    if (hwOrig != a.score || hwFlip != b.score) {
      ADD_FAILURE() << "population-count builds differ: " << s.fen;
      failures++;
    }
    if (a.score == b.score) continue;
    // The two intended asymmetries: a score of exactly 0 after damping takes
    // Black's side in both orientations, and the Black form of the blocked
    // rook pawn rule where Black is the side ahead.
    if (a.inRange && a.damped == 0) {
      ties++;
      continue;
    }
    if (a.inRange && ((a.damped <= 0 && a.formsDiffer) || (b.damped <= 0 && b.formsDiffer))) {
      rookPawnForms++;
      continue;
    }
    if (++failures <= 20) ADD_FAILURE() << a.score << " vs " << b.score << " flipped: " << s.fen << " / " << flipped;
  }
  printf("symmetry: %zu positions (%d damped, %d at 0 after damping, %d out of the material table), exceptions: %d "
         "at a tie of 0, %d by the blocked rook pawn forms\n",
         samples.size(), damped, zero, outOfRange, ties, rookPawnForms);
  EXPECT_EQ(failures, 0);
}

TEST_F(Symmetry, BlockedRookPawnFormsAreDetectedExactly) {
  const struct {
    const char* fen;
    bool differ;
  } cases[] = {
      {"8/8/8/8/8/p7/p7/2K1b2k b - - 0 1", true},   // black pawn below: only the Black form
      {"8/8/8/8/8/p7/P7/2K1b2k b - - 0 1", true},   // white pawn below: only the mirror form
      {"8/8/8/8/8/p7/8/2K1b2k b - - 0 1", false},   // neither form
      {"8/8/8/8/4K3/p7/p7/4b2k b - - 0 1", false},  // king far from the pawns' corner
      {"8/8/8/8/8/p7/p7/2K1bn1k b - - 0 1", false}, // Black has a knight: not a lone bishop
      {"8/8/8/8/8/p7/p1p5/2K1b2k b - - 0 1", false},  // a black pawn off the rook files
  };
  for (const auto& c : cases) {
    LoadFen(c.fen);
    EXPECT_EQ(BlockedRookPawnFormsDiffer(), c.differ) << c.fen;
  }
}

TEST(FenFlip, FlipsBoardSideCastlingAndEnPassant) {
  const struct {
    const char* fen;
    const char* flipped;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w Kq - 3 17",
       "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b Qk - 3 17"},
      {"8/8/8/8/8/8/8/K6k w - -", "k6K/8/8/8/8/8/8/8 b - - 0 1"},
  };
  for (const auto& c : cases) {
    std::string out, back;
    ASSERT_TRUE(FlipFen(c.fen, out)) << c.fen;
    EXPECT_EQ(out, c.flipped);
    ASSERT_TRUE(FlipFen(out, back));
    ASSERT_TRUE(FlipFen(back, out));
    EXPECT_EQ(out, c.flipped);
  }
  std::string out = "unchanged";
  for (const char* bad : {"", "8/8/8 w", "8/8/8/8/8/8/8/8 x", "8/8/8/8/8/8/8/8 w KX -", "8/8/8/8/8/8/8/8 w - e9",
                          "8/8/8/8/8/8/8/8/8 w"}) {
    EXPECT_FALSE(FlipFen(bad, out)) << bad;
    EXPECT_EQ(out, "unchanged");
  }
}

}  // namespace
