// Evaluation driver and piece terms: one small position per term value, and
// the driver's final corrections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/makemove.h"
#include "eval/material.h"
#include "eval_helpers.h"

namespace {

class EvalTerms : public EngineTest {};

struct TermCase {
  const char* fen;
  const char* square;
  i32 expected;
};

TEST_F(EvalTerms, InitialPositionIsZeroInBothBuilds) {
  LoadFen(StartFen);
  EXPECT_EQ(EvalWith(false), 0);
  if (HasPopcnt) {
    EXPECT_EQ(EvalWith(true), 0);
  }
}

TEST_F(EvalTerms, SecondCallChangesNothing) {
  LoadFen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 3 8");
  Evaluate();
  const PlyState before = *Current;
  std::vector<i16> gain(&Gain[0][0], &Gain[0][0] + 16 * 4096);
  Evaluate();
  EXPECT_EQ(memcmp(&before, Current, sizeof(PlyState)), 0);
  EXPECT_TRUE(std::equal(gain.begin(), gain.end(), &Gain[0][0]));
}

TEST_F(EvalTerms, FiftyMoveDamping) {
  // Set-up does not read the half-move clock; the counter is set by hand.
  auto damped = [&](int reversible) {
    LoadFen("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    Current->reversible = u8(reversible);
    return DetailWith(false).damped;
  };
  const int full = damped(0);
  ASSERT_GT(full, 100);
  EXPECT_EQ(damped(50), full);
  EXPECT_EQ(damped(51), full * 63 / 64);
  EXPECT_EQ(damped(100), full * 14 / 64);
  EXPECT_EQ(damped(114), 0);
  // Beyond 114 plies the factor stays 0 rather than turning the sign.
  EXPECT_EQ(damped(130), 0);
}

TEST_F(EvalTerms, ScoreZeroUsesBlacksScale) {
  // King and rook against king: White's scale 15, Black's 0.
  LoadFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  Current->reversible = 114;
  const u32 e = MaterialTable[Current->material];
  ASSERT_NE(WhiteScale(e), BlackScale(e));
  EXPECT_EQ(EvalWith(false), 0);
  EXPECT_EQ(DetailWith(false).damped, 0);
  EXPECT_EQ(DetailWith(false).scale, BlackScale(e));
  Current->reversible = 113;
  EXPECT_GT(DetailWith(false).damped, 0);
  EXPECT_EQ(DetailWith(false).scale, WhiteScale(e));
}

TEST_F(EvalTerms, MaterialOutOfRangeSkipsDampingDrawAndScale) {
  LoadFen("4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1");
  ASSERT_TRUE(Current->material & MaterialOverflow);
  EvalDetail detail{12345, 12345, 12345, 12345};
  EXPECT_FALSE(DetailWith(false, &detail));
  EXPECT_EQ(detail.damped, 12345);
  const int fresh = EvalWith(false);
  EXPECT_GT(fresh, 2000);
  Current->reversible = 100;
  EXPECT_EQ(EvalWith(false), fresh);
  LoadFen("4k3/8/8/8/8/8/8/QQQ1K3 b - - 0 1");
  Current->reversible = 100;
  EXPECT_EQ(EvalWith(false), -fresh);
  if (HasPopcnt) {
    EXPECT_EQ(EvalWith(true), -fresh);
  }
}

TEST_F(EvalTerms, KingAttack) {
  struct Case {
    const char* fen;
    int shelter;  // the black king's shelter penalty of the pawn entry
    int expected;
  } cases[] = {
      // A queen alone: count 1, weight 40, scale 1.
      {"6k1/5ppp/8/3Q4/8/8/8/4K3 w - - 0 1", 7, 5 + 7},
      // Queen, rook, knight and a pawn: count 4, weight 80, scale 16.
      {"6k1/5ppp/6P1/3QN3/8/8/8/4KR2 w - - 0 1", 7, 160 + 7},
      // No attackers and no pieces: the shelter scaled by 0 / 8.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 144, 0},
      // One rook that does not attack: the shelter scaled by 1 / 8.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 144, 18},
  };
  for (const Case& c : cases) {
    PawnEntry pe{};
    pe.black_shelter = c.shelter;
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    EXPECT_EQ((KingAttackValue<White, false>(ei, pe)), c.expected) << c.fen;
    if (HasPopcnt) {
      EXPECT_EQ((KingAttackValue<White, true>(ei, pe)), c.expected) << c.fen;
    }
  }
}

TEST_F(EvalTerms, PassedPawns) {
  struct Case {
    const char* fen;
    int colour, file;
    i32 expected;
  } cases[] = {
      // Sixth rank, file ahead empty, own rook behind: all four bonuses.
      {"k7/8/4P3/8/8/8/8/4R1K1 w - - 0 1", White, 4, S(31, 60)},
      {"4r1k1/8/8/8/8/4p3/8/K7 b - - 0 1", Black, 4, S(31, 60)},
      // An enemy rook behind takes the bonuses away...
      {"k7/8/4P3/8/8/8/7K/4r3 w - - 0 1", White, 4, 0},
      // ...unless a passed pawn of its own side stands next to it.
      {"k7/8/4P3/3P4/8/8/7K/4r3 w - - 0 1", White, 4, S(31, 60)},
      // Third rank: only recorded.
      {"k7/8/8/8/8/4P3/8/4R1K1 w - - 0 1", White, 4, 0},
      // A rook of its own ahead of a pawn on the seventh, no minor or queen.
      {"4R3/4P3/8/7k/8/8/8/6K1 w - - 0 1", White, 4, S(25, 50) + S(20, 40) - S(100, 100)},
      // Queen against rookless, minorless side: the queen race bonus.
      {"k7/8/8/4P3/8/8/8/1Q4K1 w - - 0 1", White, 4,
       S(2, 3) + S(5, 10) + S(5, 10) + S(10, 10)},
  };
  PawnEntry pe{};
  for (const Case& c : cases) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const i32 got = c.colour == White ? PassedPawn<White>(c.file, ei) : PassedPawn<Black>(c.file, ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
    const u64 onFile = Board.bb[WhitePawn + c.colour] & File[c.file];
    EXPECT_EQ(Current->passer, Bit(c.colour == White ? Msb(onFile) : Lsb(onFile))) << c.fen;
  }
}

TEST_F(EvalTerms, RookFiles) {
  const TermCase cases[] = {
      {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "a1", 0},                      // behind its own pawn
      {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", "a1", S(3, 6) + S(5, 5)},      // enemy pawn, unsupported
      {"4k3/1p6/p7/8/8/8/8/R3K3 w - - 0 1", "a1", S(3, 6)},              // enemy pawn, supported
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", S(3, 6) + S(20, 10)},     // open
      {"4k3/8/1p6/n7/1P6/8/8/R3K3 w - - 0 1", "a1", S(3, 6) + S(15, 5)}, // defended knight, pawn below
      {"4k3/8/1p6/n7/8/8/8/R3K3 w - - 0 1", "a1", S(3, 6) + S(10, 0)},   // defended knight alone
      {"k7/8/8/8/8/8/8/R3K3 b - - 0 1", "a1", S(3, 6) + S(20, 10) + S(15, 0)},  // king on the file
      {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "a8", S(3, 6) + S(20, 10)},     // Black's mirror
      {"r3k3/8/8/1p6/P7/8/8/4K3 b - - 0 1", "a8", S(3, 6) + S(5, 5)},
  };
  PawnEntry pe{};
  for (const TermCase& c : cases) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const int q = Sq(c.square);
    const i32 got = Board.square[q] & 1 ? RookFile<Black>(q, ei) : RookFile<White>(q, ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
  }
}

TEST_F(EvalTerms, SeventhRanks) {
  const TermCase cases[] = {
      {"7k/R2Q4/8/8/8/8/8/4K3 w - - 0 1", "d7", S(15, 40)},  // queen with a rook on the 7th
      {"7k/3Q4/8/8/8/8/8/4K3 w - - 0 1", "d7", S(5, 25)},
      {"8/3Q4/7k/8/8/8/8/4K3 w - - 0 1", "d7", 0},
      {"8/8/8/8/8/7k/2q4r/6K1 b - - 0 1", "c2", S(15, 40)},  // Black's queen on its 7th
  };
  PawnEntry pe{};
  for (const TermCase& c : cases) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const int q = Sq(c.square);
    const u64 a = Current->slider_att[q];
    const i32 got = Board.square[q] & 1 ? QueenSeventh<Black>(q, a, ei) : QueenSeventh<White>(q, a, ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
  }
  const TermCase rooks[] = {
      {"7k/Q2R4/8/8/8/8/8/4K3 w - - 0 1", "d7", S(20, 50)},
      {"7k/3R4/8/8/8/8/8/4K3 w - - 0 1", "d7", S(10, 30)},
      {"3R3k/8/8/8/8/8/8/4K3 b - - 0 1", "d8", S(5, 10)},
      {"7k/6p1/3R4/8/8/8/8/4K3 w - - 0 1", "d6", S(5, 15)},
      {"8/8/3R4/8/8/7k/8/4K3 w - - 0 1", "d6", 0},
  };
  for (const TermCase& c : rooks) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const int q = Sq(c.square);
    const i32 got = RookRanks<White>(q, Current->slider_att[q], ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
  }
}

TEST_F(EvalTerms, Outposts) {
  const TermCase knights[] = {
      // Defended by a pawn, unchallenged, attacking a rook on rank 5, e-file.
      {"4k3/3r4/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", S(11, 13) + S(3, 3)},
      {"4k3/1r6/8/2N5/3P4/8/8/4K3 w - - 0 1", "c5", S(11, 13)},
      {"3rk3/8/4N3/3P4/8/8/8/4K3 w - - 0 1", "e6", S(9, 11)},
      {"7k/8/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", S(4, 6)},
      {"7k/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5", S(2, 3)},
      {"4k3/3p4/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", 0},  // a black pawn can challenge
      {"4k3/8/8/3p4/4n3/8/3R4/4K3 b - - 0 1", "e4", S(11, 13) + S(3, 3)},
  };
  PawnEntry pe{};
  for (const TermCase& c : knights) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const int q = Sq(c.square);
    const i32 got =
        Board.square[q] & 1 ? KnightOutpost<Black>(q, KnightAtt[q], ei) : KnightOutpost<White>(q, KnightAtt[q], ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
  }
}

TEST_F(EvalTerms, PieceTotals) {
  const struct {
    const char* fen;
    int colour;
    i32 expected;
  } cases[] = {
      // Rook a1: 11 squares (22, 33), next to its king (3, 1), open file (23, 16).
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", White, S(48, 50)},
      // Queen a1: 17 squares outside own pieces (34, 34), next to its king (5, 2).
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", White, S(39, 36)},
      // Knight b1: three forward squares (18, 24), next to its king (4, 2).
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", White, S(22, 26)},
      {"1n2k3/8/8/8/8/8/8/4K3 b - - 0 1", Black, S(22, 26)},
      // Blocked pawn -(3, 10); a loose enemy pawn next to the king (0, 5).
      {"4k3/8/8/8/8/4p3/4PK2/8 w - - 0 1", White, S(-3, -5)},
  };
  for (const auto& c : cases) {
    EvalInfo ei;
    LoadFen(c.fen);
    PrepareEval(ei);
    const i32 got = c.colour == White ? EvalPieces<White, false>(ei) : EvalPieces<Black, false>(ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
  }
}

TEST_F(EvalTerms, BishopTerms) {
  // Bishop d3 (light): five forward squares in the area (c4 is hit by the b5
  // pawn) (25, 25), next to its king (2, 1), a loose pawn in reach (3, 4), that
  // pawn on the bishop's colour ahead (0, 2), pawn sums 3 + 5 / 2 = 5: -(5, 5).
  PawnEntry pe{};
  pe.white_pawns_light = 3;
  pe.black_pawns_light = 5;
  pe.white_pawns_dark = pe.black_pawns_dark = 40;
  EvalInfo ei;
  LoadFen("4k3/8/8/1p6/8/3B4/8/4K3 w - - 0 1");
  PrepareEval(ei);
  const i32 got = EvalBishops<White, false>(ei, pe);
  EXPECT_EQ(got, S(25, 27)) << Packed(got);
  EXPECT_EQ(Current->att[White] & Bit(Sq("h7")), Bit(Sq("h7")));
  // The same for Black's mirror image (the mirror exchanges square colours).
  LoadFen("4k3/8/3b4/8/1P6/8/8/4K3 b - - 0 1");
  pe.black_pawns_dark = 3;
  pe.white_pawns_dark = 5;
  pe.white_pawns_light = pe.black_pawns_light = 40;
  PrepareEval(ei);
  EXPECT_EQ((EvalBishops<Black, false>(ei, pe)), S(25, 27));
}

TEST_F(EvalTerms, HangingPieces) {
  struct Case {
    const char* fen;
    i32 expected;
  } cases[] = {
      {"4k3/8/8/8/N2r4/8/8/4K3 w - - 0 1", -S(5, 5)},
      {"4k3/8/8/8/N2r3N/8/8/4K3 w - - 0 1", -S(25, 35)},
      {"4k3/3N4/8/8/N2r3N/8/8/4K3 w - - 0 1", -S(30, 40)},
  };
  PawnEntry pe{};
  for (const Case& c : cases) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const i32 got = EvalThreats<White, false>(ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
  }
}

TEST_F(EvalTerms, LonePiecesOnLinesToTheKing) {
  struct Case {
    const char* fen;
    const char* slider;
    i32 expected;
    const char* lone;  // square marked in the slider side's xray, or null
  } cases[] = {
      {"4k3/8/8/4n3/8/8/8/4R1K1 w - - 0 1", "e1", S(2, 5), "e5"},    // enemy knight, rook on the file
      {"4k3/8/8/8/8/2b5/3N4/4K3 w - - 0 1", "c3", S(2, 5), "d2"},    // Black's bishop, White's knight
      {"7k/6r1/8/8/8/8/8/B3K3 w - - 0 1", "a1", S(15, 25), "g7"},    // bishop, enemy rook
      {"7k/8/8/8/8/2P5/8/Q3K3 w - - 0 1", "a1", S(1, 2), "c3"},      // queen diagonal, own pawn
      {"4k3/4q3/8/8/8/8/8/4Q1K1 w - - 0 1", "e1", 0, "e7"},          // queen straight, enemy queen
      {"4k3/4p3/4n3/8/8/8/8/4R1K1 w - - 0 1", "e1", 0, nullptr},     // two pieces between
  };
  PawnEntry pe{};
  for (const Case& c : cases) {
    EvalInfo ei;
    PrepareTerms(c.fen, ei, pe);
    const int q = Sq(c.slider);
    const int code = Board.square[q];
    const int side = code & 1;
    // The block already holds what the piece terms found; repeat the term alone.
    Current->xray[side] = 0;
    const i32 got = side ? LonePiece<Black>(code, q, ei) : LonePiece<White>(code, q, ei);
    EXPECT_EQ(got, c.expected) << c.fen << " " << Packed(got);
    EXPECT_EQ(Current->xray[side], c.lone ? Bit(Sq(c.lone)) : 0) << c.fen;
  }
  // A white piece pinned to its own king by a black bishop is in Black's set only.
  EvalInfo ei;
  PrepareTerms("4k3/8/8/8/8/2b5/3N4/4K3 w - - 0 1", ei, pe);
  EXPECT_EQ(Current->xray[White], 0u);
  EXPECT_EQ(Current->xray[Black], Bit(Sq("d2")));
}

}  // namespace

namespace {

class GainUpdate : public EngineTest {};

TEST_F(GainUpdate, QuietMovesOnlyAndNeverAtTheRoot) {
  const struct {
    const char* fen;
    const char* move;  // null: a null move
    bool updates;
  } cases[] = {
      {StartFen, "g1f3", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},  // castling counts as quiet
      {StartFen, nullptr, false},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", false},     // capture
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},     // en passant
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", false},      // promotion
  };
  for (const auto& c : cases) {
    LoadFen(c.fen);
    Evaluate();  // the root: no gain update whatever led here
    std::vector<i16> before(&Gain[0][0], &Gain[0][0] + 16 * 4096);
    const int move = c.move ? StringToMove(c.move) : 0;
    if (c.move) {
      ASSERT_NE(move, 0) << c.move;
      MakeMove(move);
    } else {
      MakeNullMove();
    }
    const int piece = Current->piece;
    const int root = StateStack[0].score;
    Evaluate();
    const int d = -(Current->score + root);
    for (int i = 0; i < 16 * 4096; i++) {
      const bool entry = c.updates && i == piece * 4096 + (move & 0xfff);
      const int expected = entry ? (before[i] <= d ? d : before[i] - 1) : before[i];
      if ((&Gain[0][0])[i] != expected) {
        ADD_FAILURE() << c.fen << " " << (c.move ? c.move : "null") << ": entry " << i;
        break;
      }
    }
  }
}

TEST_F(GainUpdate, KeepsTheLargerChangeAndDecaysOtherwise) {
  LoadFen(StartFen);
  Evaluate();
  const int move = StringToMove("b1c3");
  i16& g = Gain[WhiteKnight][move & 0xfff];
  MakeMove(move);
  Evaluate();
  const int d = -(Current->score + StateStack[0].score);
  for (int start : {d - 7, d, d + 1, 1000}) {
    g = i16(start);
    Current->eval_key = 0;
    Evaluate();
    EXPECT_EQ(g, start <= d ? d : start - 1) << start;
  }
}

}  // namespace
