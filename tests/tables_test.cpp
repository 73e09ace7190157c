/*
 * Checks the engine's precomputed tables against values worked out independently: squares written
 * by name, slow ray walks, a replayed key generator and known pawn endings. Expected bitboards
 * come from Squares, which shares the numbering a1 = 0 to h8 = 63 with the tables. The last test
 * differs from the others: it runs table set-up in separate processes and expects them to exit, so
 * its changes to the process role never reach the tests here.
 */
#include <gtest/gtest.h>

#include "core/bits.h"
#include "core/pst.h"
#include "core/tables.h"
#include "driver/engine.h"
#include "eval/material.h"
#include "eval/pieces.h"
#include "parallel/process.h"
#include "search/hash.h"
#include "tests/board_helpers.h"

namespace {

// Bitboard from square names, e.g. Squares("b2 c3").
u64 Squares(const char* names) {
  u64 b = 0;
  // A recognised name uses up two characters and anything else one, so separators are optional.
  // "b2" gives 1 + 8 * 1 = bit 9; an empty string gives an empty set.
  for (const char* p = names; p[0] && p[1]; p++)
    if (p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8')
      b |= Bit((p[0] - 'a') + 8 * (p[1] - '1')), p++;
  return b;
}

class Tables : public EngineTest {};

TEST_F(Tables, LinesAndMasks) {
  // Between leaves out both end squares and is empty for neighbours and for squares that share no
  // line, such as a1 and c2 (0 and 10).
  EXPECT_EQ(Between[0][63], Squares("b2 c3 d4 e5 f6 g7"));
  EXPECT_EQ(Between[0][10], 0u);
  EXPECT_EQ(Between[Sq("h8")][Sq("a1")], Between[0][63]);
  EXPECT_EQ(Between[Sq("a1")][Sq("a8")], FileUp[0] & ~Bit(Sq("a8")));
  EXPECT_EQ(Between[Sq("d4")][Sq("e5")], 0u);
  // Line runs through both squares to the board's edges but omits the two themselves; a knight's
  // step such as a1 to b3 (0 and 17) gives nothing.
  EXPECT_EQ(Line[0][9], Squares("c3 d4 e5 f6 g7 h8"));
  EXPECT_EQ(Line[0][17], 0u);
  EXPECT_EQ(Line[Sq("c3")][Sq("e3")], Rank[2] & ~Squares("c3 e3"));
  // The last square of each ray is left out, since a piece there cannot shorten the ray. A rook on
  // a4 keeps five squares on its file and six on its rank, hence 11 against 10 on d4.
  EXPECT_EQ(RookMask[0], Squares("a2 a3 a4 a5 a6 a7 b1 c1 d1 e1 f1 g1"));
  EXPECT_EQ(CountBits(RookMask[27]), 10);
  EXPECT_EQ(CountBits(RookMask[Sq("a4")]), 11);
  EXPECT_EQ(BishopMask[Sq("d4")], Squares("b2 c3 e5 f6 g7 c5 b6 e3 f2"));
  EXPECT_EQ(KnightAtt[0], Squares("b3 c2"));
  EXPECT_EQ(CountBits(KnightAtt[Sq("d4")]), 8);
  EXPECT_EQ(KingAtt[Sq("h8")], Squares("g8 g7 h7"));
  EXPECT_EQ(CountBits(KingZone[Sq("d4")]), 24);
  EXPECT_EQ(KnightPairs[0] & Bit(0), Bit(0));
  EXPECT_TRUE(KnightPairs[Sq("a1")] & Bit(Sq("c1")));  // both reach b3
  EXPECT_FALSE(KnightPairs[Sq("a1")] & Bit(Sq("b1")));
  EXPECT_EQ(PawnAtt[0][Sq("a2")], Squares("b3"));
  EXPECT_EQ(PawnAtt[1][Sq("e5")], Squares("d4 f4"));
  // The adjacent-file sets include the square's own rank, unlike FileDown, which starts one rank
  // below.
  EXPECT_EQ(AdjacentUp[Sq("a6")], Squares("b6 b7 b8"));
  EXPECT_EQ(AdjacentDown[Sq("h2")], Squares("g2 g1"));
  EXPECT_EQ(FileDown[Sq("c3")], Squares("c2 c1"));
  EXPECT_EQ(CentreDiag[Sq("b2")], SameDiag[Sq("b2")]);
  EXPECT_EQ(CentreDiag[Sq("g7")], SameDiag[Sq("g7")]);
  EXPECT_EQ(CentreDiag[Sq("b7")], SameAnti[Sq("b7")]);
  EXPECT_EQ(CentreDiag[Sq("e4")], SameAnti[Sq("e4")]);
  EXPECT_EQ(RanksAbove[6], Rank[7]);
  EXPECT_EQ(RanksBelow[0], 0u);
  EXPECT_EQ(FilesLeft[2], File[0] | File[1]);
  EXPECT_EQ(AdjacentFiles[0], File[1]);
  // Row f lists the files expected for file f, from the nearer board edge inwards. Edge files
  // reuse their neighbour's triple, so no index leaves the board. The table itself is indexed the
  // other way round, triple position first.
  const int triple[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                            {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};
  for (int f = 0; f < 8; f++)
    for (int i = 0; i < 3; i++) EXPECT_EQ(FileTriple[i][f], File[triple[f][i]]) << f << " " << i;
}

// Every subset of every mask, through the magic index, must give the
// ray-walking attack set; this proves all 128 magics collision-free.
TEST_F(Tables, MagicsMatchRayWalkForEverySubset) {
  // Offsets pack the squares' blocks end to end: a1 needs 6 index bits, so b1 starts at 64, and
  // its 5 bits put c1 at 96. Rook blocks follow the bishops', and the last one must end exactly at
  // SliderTableEntries.
  EXPECT_EQ(BishopOffset[1], 64);
  EXPECT_EQ(BishopOffset[2], 96);
  EXPECT_EQ(BishopOffset[3], 128);
  EXPECT_EQ(RookOffset[0], 5248);
  EXPECT_EQ(RookOffset[1], 9344);
  EXPECT_EQ(RookOffset[2], 11392);
  EXPECT_EQ(RookOffset[63] + (1 << (64 - RookShift[63])), SliderTableEntries);
  EXPECT_EQ(64 - BishopShift[Sq("d4")], 9);
  EXPECT_EQ(64 - BishopShift[Sq("c6")], 7);
  EXPECT_EQ(64 - BishopShift[Sq("b2")], 5);
  EXPECT_EQ(BishopMagic[0], 0x48610528020080ULL);
  EXPECT_EQ(RookMagic[2], 0x80100008600082ULL);
  i64 checked = 0;
  for (int s = 0; s < 64; s++) {
    for (int rook = 0; rook < 2; rook++) {
      u64 mask = rook ? RookMask[s] : BishopMask[s];
      // Carry-rippler enumeration of all subsets; bits outside the mask must not matter.
      u64 sub = 0;
      do {
        // Also occupies squares outside the mask, never s itself. The fast lookup must ignore
        // them, so the slow walk gets only sub.
        u64 occ = sub | (~mask & 0x8100000000000081ULL & ~Bit(s));
        if (rook) {
          ASSERT_EQ(RookAttacks(s, occ), SlowRookAttacks(s, sub)) << s;
        } else {
          ASSERT_EQ(BishopAttacks(s, occ), SlowBishopAttacks(s, sub)) << s;
        }
        checked++;
        // Steps to the next subset through unsigned wrap-around: for mask 101 in binary, sub goes
        // 000, 001, 100, 101 and back to 000, which ends the loop. Testing at the bottom lets the
        // empty subset be checked too.
        sub = (sub - mask) & mask;
      } while (sub);
    }
  }
  // A mask of n squares has 2^n subsets, so the total equals the table size only if no block is
  // larger or smaller than its mask needs.
  EXPECT_EQ(checked, SliderTableEntries);
  EXPECT_EQ(CountBits(BishopAttacks(Sq("d4"), 0)), 13);
  // The first blocker is itself attacked, and the squares behind it are not.
  EXPECT_EQ(BishopAttacks(Sq("d4"), Bit(Sq("f6"))) & Squares("f6 g7 h8"), Squares("f6"));
  EXPECT_EQ(CountBits(RookAttacks(Sq("d4"), 0)), 14);
  EXPECT_EQ(QueenAttacks(Sq("a1"), Squares("a2 b2 b1")), Squares("a2 b2 b1"));
}

TEST_F(Tables, HashKeysFollowTheGenerator) {
  u64 state = 1;
  // Builds a key from four generator steps, taking 16 bits of each with the first on top. The
  // state is captured by reference, so each call continues the sequence.
  auto next = [&] {
    u64 k = 0;
    for (int i = 0; i < 4; i++) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      k = (k << 16) | ((state >> 32) & 0xffff);
    }
    return k;
  };
  // The draw order is part of what is tested: one extra or missing draw shifts all keys after it.
  // The loops discard draws up to the next compared key; the last one drops 1022, leaving the
  // 1024th piece key for PieceKey[15][63].
  EXPECT_EQ(SideKey, next());
  for (int i = 0; i < 8; i++) next();
  EXPECT_EQ(CastleKey[0], next());
  for (int i = 1; i < 16; i++) next();
  EXPECT_EQ(PieceKey[0][0], next());
  for (int i = 1; i < 64 * 15 + 63; i++) next();
  EXPECT_EQ(PieceKey[15][63], next());
  // All distinct (a duplicate would make two positions collide systematically).
  std::vector<u64> all(&PieceKey[0][0], &PieceKey[0][0] + 16 * 64);
  all.push_back(SideKey);
  all.insert(all.end(), EpKey, EpKey + 8);
  all.insert(all.end(), CastleKey, CastleKey + 16);
  // Sorting puts equal keys side by side, so adjacent_find reaches the end only when all 1049 keys
  // differ.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST_F(Tables, KpkCases) {
  // The pawn is White's; side is 0 with White to move and 1 with Black. A false win covers both
  // draws and illegal positions.
  struct Case {
    int side;
    const char *pawn, *wk, *bk;
    bool win;
  } cases[] = {
      {1, "e5", "d6", "e8", true},
      {1, "e6", "e5", "e8", false},
      {0, "a6", "a5", "a8", false},
      {0, "b7", "c7", "a8", false},  // black in check with white to move: illegal
      {1, "e4", "e5", "e7", true},   // white has the opposition
      {0, "e4", "e5", "e7", false},  // black has it
      {0, "e2", "e4", "e8", true},   // king two squares ahead of its pawn
      {0, "e4", "e6", "e8", true},   // king on the sixth in front of its pawn
      {0, "a2", "h1", "a8", false},  // rook pawn, defender in the corner
      {1, "h7", "a1", "h8", false},  // black takes the undefended pawn
      {0, "d7", "a1", "h1", true},   // promotes unstoppably
      {1, "a5", "h1", "e5", false},  // black steps into the pawn's square
      {1, "a5", "h1", "f5", true},   // one file too far
  };
  // The black king's square selects a bit of the stored word. The first case reads bit 60 (e8) of
  // Kpk[1][36][43], for pawn e5 and king d6.
  for (const Case& c : cases)
    EXPECT_EQ((Kpk[c.side][Sq(c.pawn)][Sq(c.wk)] >> Sq(c.bk)) & 1, u64(c.win))
        << c.side << " " << c.pawn << " " << c.wk << " " << c.bk;
}

TEST_F(Tables, CaptureScoresAndValues) {
  // The first index is the capturing piece, the second its victim. The victim's rank times 8
  // outweighs the attacker's low three bits: queen takes rook has at least 24, above pawn takes
  // knight at 16 + 6 = 22.
  EXPECT_EQ(MvvLva[WhitePawn][BlackQueen], ((4 * 8) | 6) << 24);
  EXPECT_EQ(MvvLva[BlackKing][WhiteRook], ((3 * 8) | 7) << 24);
  EXPECT_EQ(MvvLva[0][BlackKnight], (2 * 8) << 24);
  EXPECT_EQ(MvvLva[WhiteQueen][BlackLight], MvvLva[WhiteQueen][BlackDark]);
  EXPECT_GT(MvvLva[WhiteQueen][BlackRook], MvvLva[WhitePawn][BlackKnight]);
  EXPECT_GT(MvvLva[WhitePawn][BlackRook], MvvLva[WhiteQueen][BlackRook]);
  EXPECT_EQ(PieceValue[WhitePawn], 90);
  EXPECT_EQ(PieceValue[BlackDark], 325);
  EXPECT_EQ(PieceValue[BlackRook], 510);
  EXPECT_EQ(PieceValue[WhiteQueen], 975);
  EXPECT_EQ(PieceValue[BlackKing], 30000);
  // Each corner clears one bit and each king's home square clears both of its side's: 0xfb & 0xfe
  // = 0xfa for e1. Other squares, like d4, clear none.
  EXPECT_EQ(CastleMask[0], 0xfb);
  EXPECT_EQ(CastleMask[4], 0xfa);
  EXPECT_EQ(CastleMask[7], 0xfe);
  EXPECT_EQ(CastleMask[56], 0xf7);
  EXPECT_EQ(CastleMask[60], 0xf5);
  EXPECT_EQ(CastleMask[63], 0xfd);
  EXPECT_EQ(CastleMask[Sq("d4")], 0xff);
}

TEST_F(Tables, PieceSquareValues) {
  struct Case {
    int code;
    const char* sq;
    int o, e;
  } cases[] = {
      {WhitePawn, "e4", 4, -12},    {WhitePawn, "a2", -23, -7},    {WhiteKnight, "e5", 26, 10},
      {WhiteKnight, "b1", -42, -17}, {WhiteKnight, "a8", -137, -15}, {WhiteDark, "c1", -11, -2},
      {WhiteLight, "d4", 15, 5},    {WhiteDark, "d4", 15, 5},      {WhiteRook, "a1", -4, 0},
      {WhiteRook, "d7", 8, 1},      {WhiteQueen, "d1", -7, -7},    {WhiteQueen, "d4", 9, 5},
      {WhiteKing, "g1", 49, -50},   {WhiteKing, "e1", -1, -28},    {WhiteKing, "e4", -10, 22},
  };
  for (const Case& c : cases) {
    // 63 - square turns the board by half a turn, so White's e4 (28) is paired with Black's d5
    // (35). Both halves of the packed value must be exact negatives.
    i32 w = PST[c.code][Sq(c.sq)], b = PST[c.code + 1][63 - Sq(c.sq)];
    EXPECT_EQ(OpeningHalf(w), c.o) << c.code << " " << c.sq;
    EXPECT_EQ(EndgameHalf(w), c.e) << c.code << " " << c.sq;
    EXPECT_EQ(OpeningHalf(b), -c.o) << c.code << " " << c.sq;
    EXPECT_EQ(EndgameHalf(b), -c.e) << c.code << " " << c.sq;
  }
  // The loop pairs White's a8 with Black's h1; this adds a1, so the two corners must agree as
  // well.
  EXPECT_EQ(OpeningHalf(PST[BlackKnight][Sq("a1")]), 137);
  // The OR is zero only if both entries are, so codes 0 and 1 carry no square value.
  for (int s = 0; s < 64; s++) EXPECT_EQ(PST[0][s] | PST[1][s], 0);
}

}  // namespace

namespace {

// A child that cannot map one of the master's tables stops with a message
// naming it instead of running on an invalid table.
TEST(TablesDeathTest, MissingMappingEndsTheProcess) {
  // The threadsafe style starts the test program afresh for each death check instead of continuing
  // from a bare fork. GoogleTest also runs suites named *DeathTest ahead of the others.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int Gone = 999999999;  // a master that does not exist
  struct Case {
    // A plain function pointer suffices because the lambdas below capture nothing; Gone is a
    // constant expression and needs no capture.
    void (*map)();
    const char* message;
  };
  const Case cases[] = {
      {[] { InitTables(false, Gone); }, "cannot open the sliding-attack mapping VESK_MAGIC_999999999"},
      {[] { InitMaterialTable(false, Gone); }, "cannot open the material table mapping VESK_MATERIAL_999999999"},
      {[] {
         // AllocateHash takes no arguments, so the child role and master must be set before the
         // call. This happens in the process that exits, leaving the parent's ProcessRole alone.
         ProcessRole.IsChild = true;
         ProcessRole.MasterPid = Gone;
         AllocateHash();
       },
       "cannot open the hash table mapping VESK_HASH_999999999"},
  };
  // Passing needs both exit code 1 and the message on standard error, so a crash or a silent exit
  // fails.
  for (const Case& c : cases) EXPECT_EXIT(c.map(), testing::ExitedWithCode(1), c.message) << c.message;
}

}  // namespace
