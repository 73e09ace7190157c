// Perft through the staged picker and the legality filter against the
// engine's move-set counts (the E columns) of the reference file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/perft.h"
#include "core/picker.h"
#include "driver/engine.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Largest leaf count run per position: every E count in the release build,
// the smaller ones under the sanitizers.
constexpr unsigned long long MaxLeaves = Sanitized ? 150000 : ~0ULL;

struct EpdLine {
  int number;
  std::string fen;
  std::vector<unsigned long long> engine;  // E1, E2, ...
};

std::vector<EpdLine> ReadPerftFile() {
  std::vector<EpdLine> lines;
  std::ifstream in(std::string(VESK_DATA) + "/perft.epd");
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    number++;
    size_t semi = text.find(';');
    if (semi == std::string::npos) continue;
    EpdLine line{number, text.substr(0, semi), {}};
    std::istringstream fields(text.substr(semi));
    std::string tag;
    unsigned long long count;
    while (fields >> tag >> count)
      if (tag.size() >= 3 && tag[0] == ';' && tag[1] == 'E' &&
          size_t(std::atoi(tag.c_str() + 2)) == line.engine.size() + 1)
        line.engine.push_back(count);
    lines.push_back(line);
  }
  return lines;
}

constexpr int Shards = 8;

class PickerPerft : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { InitStandalone(); }
};

// Every move the picker hands out and the filter passes must be legal:
// verify counts the moves after which the own king is attacked.
TEST_P(PickerPerft, EngineCountsOfTheReferenceFile) {
  const std::vector<EpdLine> lines = ReadPerftFile();
  ASSERT_EQ(lines.size(), 156u);
  int checked = 0;
  for (size_t i = GetParam(); i < lines.size(); i += Shards) {
    const EpdLine& line = lines[i];
    ASSERT_FALSE(line.engine.empty()) << "line " << line.number;
    ASSERT_TRUE(ReadFen(line.fen.c_str())) << line.fen;
    for (size_t d = 0; d < line.engine.size(); d++) {
      if (line.engine[d] > MaxLeaves) break;
      const PerftStats s = Perft(int(d + 1), FillAttackMaps, d + 1 <= 2);
      EXPECT_EQ(s.leaves, line.engine[d]) << "line " << line.number << " E" << d + 1 << " " << line.fen;
      EXPECT_EQ(s.illegal, 0u) << "line " << line.number << " depth " << d + 1;
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, PickerPerft, ::testing::Range(0, Shards));

}  // namespace
