#include "support/decode.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "bench/world/i2c_target.hpp"
#include "support/run_process.hpp"

bool HaveSigrok() {
  if (access("/usr/bin/sigrok-cli", X_OK) == 0) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << "sigrok-cli is missing; .ci/run installs it";
  return false;
}

std::vector<std::string> SigrokDecode(const std::string& path) {
  const ProcessResult run = RunProcess(
      {"/usr/bin/sigrok-cli", "-I", "vcd", "-i", path, "-P", "i2c:scl=scl:sda=sda", "-A",
       "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> events;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "i2c-1: ";
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    line.erase(0, prefix.size());
    if (line != "Read" && line != "Write") events.push_back(line);  // the R/W bit's own mark
  }
  return events;
}

std::string InBenchNotation(const std::vector<std::string>& events) {
  static const std::map<std::string, std::string> names{
      {"Start", "S"}, {"Start repeat", "Sr"}, {"Stop", "P"}, {"ACK", "A"}, {"NACK", "N"}};
  std::string text;
  for (const std::string& event : events) {
    if (!text.empty()) text += ' ';
    const size_t colon = event.find(": ");
    if (colon == std::string::npos) {
      text += names.at(event);
      continue;
    }
    const std::string kind = event.substr(0, colon);
    unsigned value = std::stoul(event.substr(colon + 2), nullptr, 16);
    if (kind == "Address write") value = value << 1;
    if (kind == "Address read") value = value << 1 | 1;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", value);
    text += hex;
  }
  return text;
}

std::string TargetDecode(const Vcd& vcd, const std::string& sclName, const std::string& sdaName) {
  const int scl = vcd.signal(sclName), sda = vcd.signal(sdaName);
  EXPECT_GE(scl, 0);
  EXPECT_GE(sda, 0);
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
  return log;
}
