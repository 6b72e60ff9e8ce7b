// Real captures of other chips, decoded by an independent tool: the line-level target must see
// exactly the events that decode lists.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/i2c_target.hpp"
#include "support/vcd.hpp"

namespace {

// The decoder's events in the target's own notation: Start S, Start repeat Sr, Stop P, ACK A,
// NACK N, an address in write form with its direction bit, a byte in hex.
std::string ExpectedEvents(const std::string& path) {
  std::ifstream file(path);
  std::string line, events;
  auto add = [&](const std::string& event) { events += (events.empty() ? "" : " ") + event; };
  while (std::getline(file, line)) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) {
      static const std::map<std::string, std::string> names{
          {"Start", "S"}, {"Start repeat", "Sr"}, {"Stop", "P"}, {"ACK", "A"}, {"NACK", "N"}};
      add(names.at(line));
      continue;
    }
    const std::string kind = line.substr(0, colon);
    unsigned value = std::stoul(line.substr(colon + 2), nullptr, 16);
    if (kind == "Address write") value = value << 1;
    if (kind == "Address read") value = value << 1 | 1;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", value);
    add(hex);
  }
  return events;
}

class CaptureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureTest, TargetSeesTheDecodersEvents) {
  const std::string base = std::string(IICTEST_CAPTURES) + "/" + GetParam();
  const Vcd vcd = ReadVcd(base + ".vcd");
  const int scl = vcd.signal("SCL"), sda = vcd.signal("SDA");
  ASSERT_GE(scl, 0);
  ASSERT_GE(sda, 0);
  std::string log;
  I2cTarget target(nullptr, &log);
  bool levels[2] = {true, true};  // SCL, SDA
  for (const Vcd::Step& step : vcd.steps) {
    bool next[2] = {levels[0], levels[1]};
    for (const Vcd::Change& change : step.changes) {
      if (change.signal == scl) next[0] = change.value;
      if (change.signal == sda) next[1] = change.value;
    }
    if (&step == &vcd.steps.front()) {  // the levels at time 0 are no edge
      target.connect(next[0], next[1]);
      levels[0] = next[0], levels[1] = next[1];
      continue;
    }
    // The decoder samples both lines at once. Where both move in one sample, a rising SCL
    // reads SDA's new level as a data bit, and a falling SCL makes SDA's move no condition:
    // so SDA moves first before a rise, SCL first before a fall.
    const bool sclRises = next[0] && !levels[0];
    for (int line : {sclRises ? 1 : 0, sclRises ? 0 : 1}) {
      if (next[line] == levels[line]) continue;
      levels[line] = next[line];
      target.lines(levels[0], levels[1]);
    }
  }
  EXPECT_EQ(log, ExpectedEvents(base + ".events"));
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureTest,
                         ::testing::Values("pca9571_simple", "pca9571_warning", "pca9571_sequence",
                                           "ad5258_read_32_write_63_read_63_directly_restart",
                                           "ds3231_ex1", "rtc_ds1307_200khz"));

}  // namespace
