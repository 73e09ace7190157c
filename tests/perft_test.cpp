// Perft through the staged picker and the legality filter against the
// engine's move-set counts (the E columns) of the reference file.
#include "search/perft.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/picker.h"
#include "driver/engine.h"
#include "eval/evaluate.h"
#include "probe_process.h"
#include "tests/board_helpers.h"

namespace {

// Evaluates as the search does, then checks the evaluation's attack maps
// and x-ray sets against the plain computation.
u64 MapMismatches;
std::string FirstMismatch;
void EvaluateAndCompare() {
  Evaluate();
  const u64 att0 = Current->att[0], att1 = Current->att[1];
  const u64 xray0 = Current->xray[0], xray1 = Current->xray[1];
  const u64 key = Current->eval_key;
  FillAttackMaps();
  if (att0 != Current->att[0] || att1 != Current->att[1] || xray0 != Current->xray[0] ||
      xray1 != Current->xray[1]) {
    if (!MapMismatches++) {
      char fen[128];
      FirstMismatch = WriteFen(fen, sizeof fen);
    }
  }
  Current->eval_key = key;  // the evaluation block is whole again
}

constexpr int Shards = 8;

class PickerPerft : public EngineTest, public ::testing::WithParamInterface<int> {};

// Through the evaluation, as the search generates: every E count.
TEST_P(PickerPerft, EngineCountsOfTheReferenceFile) {
  const std::vector<PerftLine> lines = PerftLines();
  ASSERT_EQ(lines.size(), 156u);
  int checked = 0;
  for (size_t i = GetParam(); i < lines.size(); i += Shards) {
    const PerftLine& line = lines[i];
    ASSERT_FALSE(line.engine.empty()) << "line " << line.number;
    ASSERT_TRUE(ReadFen(line.fen.c_str())) << line.fen;
    for (size_t d = 0; d < line.engine.size(); d++) {
      EXPECT_EQ(Perft(int(d + 1)).leaves, line.engine[d])
          << "line " << line.number << " E" << d + 1 << " " << line.fen;
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

// With the plain attack maps instead of the evaluation; every move the
// picker hands out and the filter passes must be legal (verify counts the
// moves after which the own king is attacked).
TEST_P(PickerPerft, EngineCountsWithPlainAttackMapsAreLegalMoves) {
  const std::vector<PerftLine> lines = PerftLines();
  ASSERT_EQ(lines.size(), 156u);
  int checked = 0;
  for (size_t i = GetParam(); i < lines.size(); i += Shards) {
    const PerftLine& line = lines[i];
    ASSERT_FALSE(line.engine.empty()) << "line " << line.number;
    ASSERT_TRUE(ReadFen(line.fen.c_str())) << line.fen;
    for (size_t d = 0; d < line.engine.size(); d++) {
      if (d >= 3) break;
      const PerftStats s = Perft(int(d + 1), FillAttackMaps, true);
      EXPECT_EQ(s.leaves, line.engine[d]) << "line " << line.number << " E" << d + 1 << " " << line.fen;
      EXPECT_EQ(s.illegal, 0u) << "line " << line.number << " depth " << d + 1;
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

// The evaluation's att and xray equal the plain computation at every inner
// node of the depth-3 trees of the reference file.
TEST_P(PickerPerft, EvaluationAttackMapsEqualThePlainOnes) {
  const std::vector<PerftLine> lines = PerftLines();
  MapMismatches = 0;
  for (size_t i = GetParam(); i < lines.size(); i += Shards) {
    ASSERT_TRUE(ReadFen(lines[i].fen.c_str()));
    Perft(3, EvaluateAndCompare);
  }
  EXPECT_EQ(MapMismatches, 0u) << "first at " << FirstMismatch;
}

INSTANTIATE_TEST_SUITE_P(Shard, PickerPerft, ::testing::Range(0, Shards));

// The probe's perft and divide as a program.
std::vector<std::string> RunProbe(const std::string& args, const std::string& input = "") {
  return RunProbeProgram(args, input.empty() ? nullptr : &input);
}

TEST(ProbePerft, ArgumentStandardInputAndDivide) {
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  EXPECT_EQ(RunProbe("perft '" + kiwipete + "' 2"), std::vector<std::string>{"2039"});
  // Position 4 of the file: promotions make the engine's count differ.
  const std::string four = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
  EXPECT_EQ(RunProbe("perft 2", four + " ;D1 6\nnot a fen\n" + kiwipete + "\n"),
            (std::vector<std::string>{"228", RunProbe("perft 'not a fen' 1")[0], "2039"}));
  EXPECT_EQ(RunProbe("perft 'not a fen' 1")[0].rfind("error: ", 0), 0u);

  const std::vector<std::string> divide = RunProbe("divide '" + four + "' 2");
  ASSERT_EQ(divide.size(), 7u);  // six root moves and the total
  unsigned long long sum = 0;
  for (size_t i = 0; i + 1 < divide.size(); i++) {
    const size_t space = divide[i].find(' ');
    ASSERT_NE(space, std::string::npos) << divide[i];
    sum += std::stoull(divide[i].substr(space + 1));
  }
  EXPECT_EQ(sum, 228u);
  EXPECT_EQ(divide.back(), "total 228");
}

}  // namespace
