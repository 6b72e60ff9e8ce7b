// Real captures of other chips, decoded by an independent tool: the line-level target must see
// exactly the events that decode lists.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/decode.hpp"
#include "tools/vcd.hpp"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

class CaptureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureTest, TargetSeesTheDecodersEvents) {
  const std::string base = std::string(IICTEST_CAPTURES) + "/" + GetParam();
  EXPECT_EQ(TargetDecode(ReadVcd(base + ".vcd"), "SCL", "SDA"),
            InBenchNotation(Lines(base + ".events")));
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureTest,
                         ::testing::Values("pca9571_simple", "pca9571_warning", "pca9571_sequence",
                                           "ad5258_read_32_write_63_read_63_directly_restart",
                                           "ds3231_ex1", "rtc_ds1307_200khz"));

}  // namespace
