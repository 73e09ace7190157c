// Pawn entries: king shelter windows, the structure terms on small positions
// worked out by hand, passer and candidate decisions, keys, and colour
// symmetry of whole entries over the data files and random pawn structures.
#include <gtest/gtest.h>

#include <random>

#include "tests/eval_helpers.h"

namespace {

class PawnsTest : public EngineTest {};

TEST_F(PawnsTest, NoPawns) {
  const PawnEntry e = PawnsOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(e.white_shelter, 30 + 55 + 30 + 5 + 10 + 10 + 4);
  EXPECT_EQ(e.black_shelter, 144);
  EXPECT_EQ(e.white_draw, 36);
  EXPECT_EQ(e.black_draw, 36);
  EXPECT_EQ(e.pawn_score, 0);
  EXPECT_EQ(e.white_passers | e.black_passers, 0);
  EXPECT_EQ(e.pawn_key, Current->pawn_key);
}

struct ShelterCase {
  const char* fen;
  int whiteShelter;
};

TEST_F(PawnsTest, ShelterWindowStormAndDiagonal) {
  const ShelterCase cases[] = {
      // King on a1: a-file outer, b-file middle, c-file inner; b2 is also on
      // the king's centre diagonal.
      {"4k3/8/8/8/8/8/1P6/K7 w - - 0 1", 30 + 0 + 30 + 5 + 10 + 10 + 0},
      {"4k3/8/8/8/8/8/P7/K7 w - - 0 1", 0 + 55 + 30 + 5 + 10 + 10 + 10},
      // King on h1: h, g, f.
      {"4k3/8/8/8/8/8/6P1/7K w - - 0 1", 30 + 0 + 30 + 5 + 10 + 10 + 0},
      // Storm on g: own g3 right in front of the enemy g4 halves it.
      {"4k3/8/8/8/6p1/6P1/8/6K1 w - - 0 1", 30 + 5 + 15 + 20 / 2 + 30 + 10 + 8},
      {"4k3/8/8/8/6p1/8/6P1/6K1 w - - 0 1", 30 + 5 + 0 + 20 + 30 + 10 + 8},
      // Pawns on g1's centre diagonal (g1-a7): f2 in the window, e3 outside.
      {"4k3/8/8/8/8/8/5P2/6K1 w - - 0 1", 30 + 5 + 55 + 10 + 0 + 10 + 0},
      {"4k3/8/8/8/8/4P3/8/6K1 w - - 0 1", 30 + 5 + 55 + 10 + 30 + 10 + 2},
      // A pawn beside the king counts, one behind it does not.
      {"4k3/8/8/8/8/5PK1/8/8 w - - 0 1", 30 + 5 + 55 + 10 + 10 + 10 + 8},
      {"4k3/8/8/8/8/6K1/5P2/8 w - - 0 1", 30 + 5 + 55 + 10 + 30 + 10 + 8},
  };
  for (const ShelterCase& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(PawnsOf(c.fen).white_shelter, c.whiteShelter);
    EXPECT_EQ(PawnsOf(FlipFen(c.fen)).black_shelter, c.whiteShelter);
  }
}

struct ScoreCase {
  const char* name;
  const char* fen;
  int opening, endgame;
  int whitePassers, blackPassers;
};

TEST_F(PawnsTest, StructureScores) {
  const ScoreCase cases[] = {
      // Isolated e2, passed on rank 2 (no bonus yet), island, king distances.
      {"isolated passer", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", -15, -20 - 3 + (18 - 6), 0x10, 0},
      // Passer on e5 with both kings' distances to e6, outside bonus, and a
      // loose pawn next to the black king.
      {"advanced passer", "8/8/3k4/4P3/8/8/8/4K3 b - - 0 1", -15 + 20 + 2,
       -20 + 25 + 5 + (4 * 6 - 2 * 30) - 3 + (6 - 24) - 5, 0x10, 0},
      // e4 against d6: neither is passed, e4 is a candidate.
      {"candidate", "4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1", -15 + 5 + 15, -20 + 5 - 3 + 20 + 3 + (12 - 15), 0,
       0},
      // Doubled: rear e3 judged with a pawn ahead, front e4 passed.
      {"doubled", "4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", -2 - 2 - 5 - 4 - 6 - 15 + 10,
       -4 - 4 - 8 - 8 - 10 - 20 + 10 + (2 * 9 - 24) - 3, 0x10, 0},
      // Three islands, a split pair a2/c2, three isolated passers.
      {"islands and split", "4k3/8/8/8/8/8/P1P4P/4K3 w - - 0 1", -45 - 1, -60 - 2 - 9 + (18 - 12), 0x85, 0},
      // Connected passers side by side.
      {"connected", "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 20 + 2 + 20 + 2 + 10,
       25 + 5 - 36 + 25 + 5 + 20 - 36 - 3 + (9 - 24), 0x18, 0},
      // e5 protected by d4, connected with it; d4 has no neighbour beside or
      // behind and its support square d5 is safe.
      {"protected", "4k3/8/8/4P3/3P4/8/8/4K3 w - - 0 1", 10 + 20 + 5 + 2 + 5,
       10 - 6 + 25 + 10 + 5 + 10 - 36 - 3 + (9 - 18), 0x18, 0},
      // Backward d3 (file ahead open): its neighbour e4 is ahead of it and
      // c5 covers the square d4 where it would be supported.
      {"backward", "4k3/8/8/2p5/4P3/3P4/8/4K3 w - - 0 1", -10 + 10 + 15 - 5, -15 + 10 - 6 - 3 + 20 - 5 + 3, 0x10,
       0},
      // The same with d5 in front of d3; e4 attacked once, defended once: passed.
      {"backward behind a pawn", "4k3/8/8/2pp4/4P3/3P4/8/4K3 w - - 0 1", -5 + 10 - 5, -5 + 10 - 6 - 3 - 5 + 3, 0x10,
       0},
      // Black passer on d2 next to the white king, not defended.
      {"loose enemy pawn", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", -55, 5 + 78 + (36 - 6), 0, 0x08},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PawnEntry e = PawnsOf(c.fen);
    EXPECT_EQ(OpeningHalf(e.pawn_score), c.opening);
    EXPECT_EQ(EndgameHalf(e.pawn_score), c.endgame);
    EXPECT_EQ(e.white_passers, c.whitePassers);
    EXPECT_EQ(e.black_passers, c.blackPassers);
  }
}

TEST_F(PawnsTest, ColourWeightsAndDrawFactors) {
  PawnEntry e = PawnsOf("4k3/8/8/8/8/8/P1P4P/4K3 w - - 0 1");
  EXPECT_EQ(e.white_pawns_light, 1 + 2);  // a2, c2
  EXPECT_EQ(e.white_pawns_dark, 1);       // h2
  EXPECT_EQ(e.white_draw, 3 * 3);
  EXPECT_EQ(e.black_draw, 36);
  e = PawnsOf("4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(e.white_pawns_light, 5);
  EXPECT_EQ(e.black_pawns_dark, 3);
  EXPECT_EQ(e.white_draw, 25);
  EXPECT_EQ(e.black_draw, 25);
  // All files on both sides: no pawn-count draw factor.
  e = PawnsOf(StartFen);
  EXPECT_EQ(e.white_draw, 0);
  EXPECT_EQ(e.white_shelter, 0);
  EXPECT_EQ(e.pawn_score, 0);
}

TEST_F(PawnsTest, PassedAgainstAttackersAndDefenders) {
  struct Case {
    const char* fen;
    bool ePassed;
  } cases[] = {
      // e4 attacked by d5, defended by d3, no other enemy pawn ahead: passed.
      {"4k3/8/8/3p4/4P3/3P4/8/4K3 w - - 0 1", true},
      // Two attackers, one defender: only a candidate.
      {"4k3/8/8/3p1p2/4P3/3P4/8/4K3 w - - 0 1", false},
      // Two attackers, two defenders: passed.
      {"4k3/8/8/3p1p2/4P3/3P1P2/8/4K3 w - - 0 1", true},
      // Enemy pawn further ahead, nothing attacking e4 now: candidate.
      {"4k3/8/3p4/8/4P3/3P4/8/4K3 w - - 0 1", false},
      // Pawn ahead on the file: never passed.
      {"4k3/4p3/8/8/4P3/8/8/4K3 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ((PawnsOf(c.fen).white_passers >> 4) & 1, c.ePassed ? 1 : 0);
    EXPECT_EQ((PawnsOf(FlipFen(c.fen)).black_passers >> 4) & 1, c.ePassed ? 1 : 0);
  }
}

TEST_F(PawnsTest, CastlingRightsAndKingSquaresMakeDifferentEntries) {
  const PawnEntry all = PawnsOf("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
  const PawnEntry noWhiteQueenSide = PawnsOf("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Kkq - 0 1");
  const PawnEntry noBlack = PawnsOf("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQ - 0 1");
  const PawnEntry kingMoved = PawnsOf("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4K1R w kq - 0 1");
  EXPECT_EQ(all.pawn_score, 0);
  EXPECT_EQ(noWhiteQueenSide.pawn_score, all.pawn_score - 5);
  EXPECT_EQ(noBlack.pawn_score, all.pawn_score + 10);
  EXPECT_NE(all.pawn_key, noWhiteQueenSide.pawn_key);
  EXPECT_NE(all.pawn_key, noBlack.pawn_key);
  EXPECT_NE(all.pawn_key, kingMoved.pawn_key);
  // f1: window g, f, e with f2 in front; diagonal f1-a6 holds e2.
  EXPECT_EQ(kingMoved.white_shelter, 0);
  EXPECT_EQ(kingMoved.pawn_score, -10);
}

// The entry of a colour-flipped position is the entry with the colours
// exchanged: shelters, passers and draw factors swap, light and dark swap
// too (the mirror changes square colours), and the score changes sign.
void ExpectMirrored(const std::string& fen) {
  SCOPED_TRACE(fen);
  if (!LoadFen(fen)) return;
  const PawnEntry e = PawnsOfBoard();
  const std::string flipped = FlipFen(fen);
  if (!LoadFen(flipped)) return;
  const PawnEntry m = PawnsOfBoard();
  EXPECT_EQ(e.pawn_score, -m.pawn_score);
  EXPECT_EQ(e.white_shelter, m.black_shelter);
  EXPECT_EQ(e.black_shelter, m.white_shelter);
  EXPECT_EQ(e.white_passers, m.black_passers);
  EXPECT_EQ(e.black_passers, m.white_passers);
  EXPECT_EQ(e.white_draw, m.black_draw);
  EXPECT_EQ(e.black_draw, m.white_draw);
  EXPECT_EQ(e.white_pawns_light, m.black_pawns_dark);
  EXPECT_EQ(e.white_pawns_dark, m.black_pawns_light);
  EXPECT_EQ(e.black_pawns_light, m.white_pawns_dark);
}

TEST_F(PawnsTest, MirrorExactOnDataPositions) {
  int n = 0;
  for (const char* file : {"perft.epd", "openings.epd", "bench.epd"})
    for (const std::string& fen : DataFens(file)) {
      ExpectMirrored(fen);
      n++;
    }
  EXPECT_GT(n, 600);
}

// Random kings and pawns (up to 8 a side on ranks 2..7), which reach the
// rarer terms (rook pawns, far advanced passers, crowded files) far more often
// than game positions.
TEST_F(PawnsTest, MirrorExactOnRandomPawnStructures) {
  std::mt19937 rng(12345);
  int tested = 0;
  for (int i = 0; i < 4000; i++) {
    char sq[64];
    for (char& c : sq) c = 0;
    PlaceKings(rng, sq);
    for (int colour = 0; colour < 2; colour++) {
      const int count = int(rng() % 9);
      for (int k = 0; k < count; k++) {
        const int s = 8 + int(rng() % 48);
        if (!sq[s]) sq[s] = colour ? 'p' : 'P';
      }
    }
    const std::string fen = Placement(sq) + " w - - 0 1";
    // Skip positions where the side not to move would be in check.
    if (!ReadFen(fen.c_str()) || !ReadFen(FlipFen(fen).c_str())) continue;
    ExpectMirrored(fen);
    tested++;
  }
  EXPECT_GT(tested, 2000);
}

}  // namespace
