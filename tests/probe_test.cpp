// vesk-probe eval and flip as a program: argument and standard-input forms,
// one answer line per input line, "error:" lines for unusable FENs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "eval_helpers.h"
#include "probe_process.h"

namespace {

// The lines joined as standard input.
std::vector<std::string> RunProbe(const std::string& args, const std::vector<std::string>* input, int* status) {
  // A null input leaves standard input alone, while an empty vector would supply an empty one.
  if (!input) return RunProbeProgram(args, nullptr, status);
  std::string text;
  // Each entry gets its own newline, even an empty one, so the program sees as many lines as there
  // are entries.
  for (const std::string& line : *input) text += line + "\n";
  return RunProbeProgram(args, &text, status);
}

// The fixture gives the test process its own engine, which computes the scores expected from the
// separate program.
class ProbeTool : public EngineTest {};

const char* const Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST_F(ProbeTool, EvalOfOneFenMatchesTheEngine) {
  // Starting at -1 makes the check for 0 fail if the program could not be run.
  int status = -1;
  // The single quotes keep the FEN, which contains spaces, together as one argument.
  std::vector<std::string> out = RunProbe(std::string("eval '") + StartFen + "'", nullptr, &status);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "0");
  EXPECT_EQ(status, 0);

  out = RunProbe(std::string("eval '") + Kiwipete + "'", nullptr, &status);
  LoadFen(Kiwipete);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), std::to_string(EvalWith(false)));

  out = RunProbe("eval 'not a fen'", nullptr, &status);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].rfind("error:", 0), 0u) << out[0];
  // The helper may return the raw pclose status, so the test asks for nonzero and not for a
  // particular code.
  EXPECT_NE(status, 0);
}

TEST_F(ProbeTool, StandardInputGivesOneLinePerFenInOrder) {
  const std::vector<std::string> input = {
      Kiwipete, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra words",
      "8/8/8/8/8/8/8/8 w - - 0 1",  // no kings
      "", std::string(5000, 'p'), "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"};
  std::vector<std::string> evals = RunProbe("eval", &input, nullptr);
  // Unusable lines must be answered too, or the indexes below would no longer pair answers with
  // inputs.
  ASSERT_EQ(evals.size(), input.size());
  for (size_t i : {2, 3, 4}) EXPECT_EQ(evals[i].rfind("error:", 0), 0u) << i << ": " << evals[i];
  for (size_t i : {0, 1, 5}) {
    LoadFen(input[i]);
    EXPECT_EQ(evals[i], std::to_string(EvalWith(false))) << input[i];
  }

  // Flipping: the flipped positions evaluate the same, and flipping twice
  // gives the position back.
  std::vector<std::string> flips = RunProbe("flip", &input, nullptr);
  ASSERT_EQ(flips.size(), input.size());
  for (size_t i : {2, 3, 4}) EXPECT_EQ(flips[i].rfind("error:", 0), 0u) << i << ": " << flips[i];
  // The ranks are reversed and the colours swapped while the files stay: Kiwipete's second rank
  // from the top, p1ppqpb1, becomes P1PPQPB1, second from the bottom.
  EXPECT_EQ(flips[0], "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1");
  const std::vector<std::string> usable = {flips[0], flips[1], flips[5]};
  EXPECT_EQ(RunProbe("eval", &usable, nullptr), (std::vector<std::string>{evals[0], evals[1], evals[5]}));
  const std::vector<std::string> back = RunProbe("flip", &usable, nullptr);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], Kiwipete);
  // The input's "extra words" are gone after the round trip.
  EXPECT_EQ(back[1], StartFen);
}

}  // namespace
