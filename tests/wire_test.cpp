// Our master as the rest of the world reads it: a run's trace, decoded by sigrok's I2C decoder,
// against the transfers the program itself made. The transfers are taken at BusWrite and
// BusRead (this program is linked with both wrapped), so the check owes nothing to the
// bench's own target model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/date_time.hpp"
#include "bench/linked/bench.hpp"
#include "bus/bus.hpp"
#include "support/console_capture.hpp"
#include "support/decode.hpp"
#include "tools/vcd.hpp"

namespace {

struct Transfer {
  bool read;
  BusAddress address;
  std::vector<uint8_t> bytes;  // written, or read
  bool failed;
};

std::vector<Transfer>* Recording = nullptr;

}  // namespace

extern "C" bool __real__Z8BusWritehRK10BusMessage(BusAddress, const BusMessage&);
extern "C" bool __real__Z7BusReadhR10BusMessages(BusAddress, BusMessage&, int16_t);

extern "C" bool __wrap__Z8BusWritehRK10BusMessage(BusAddress address, const BusMessage& message) {
  const bool failed = __real__Z8BusWritehRK10BusMessage(address, message);
  if (Recording != nullptr)
    Recording->push_back({false, address, {message.Bytes, message.Bytes + message.Length}, failed});
  return failed;
}

extern "C" bool __wrap__Z7BusReadhR10BusMessages(BusAddress address, BusMessage& message,
                                                 int16_t count) {
  const bool failed = __real__Z7BusReadhR10BusMessages(address, message, count);
  if (Recording != nullptr) {
    std::vector<uint8_t> bytes;
    if (!failed) bytes.assign(message.Bytes, message.Bytes + message.Length);
    Recording->push_back({true, address, bytes, failed});
  }
  return failed;
}

namespace {

std::string Hex(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// What a decoder must read on the wire for these transfers. After a failed transfer SCL is
// low and SDA held low; the next one raises SCL before it lets SDA go, which is a STOP.
std::vector<std::string> Expected(const std::vector<Transfer>& transfers) {
  std::vector<std::string> events;
  bool lastFailed = false;
  for (const Transfer& t : transfers) {
    if (lastFailed) events.push_back("Stop");
    events.push_back("Start");
    events.push_back(std::string(t.read ? "Address read: " : "Address write: ") +
                     Hex(t.address >> 1));
    lastFailed = t.failed;
    if (t.failed) {
      // Every device on these benches takes every byte: only an address goes unanswered.
      events.push_back("NACK");
      continue;
    }
    events.push_back("ACK");
    for (size_t i = 0; i < t.bytes.size(); ++i) {
      events.push_back(std::string(t.read ? "Data read: " : "Data write: ") + Hex(t.bytes[i]));
      events.push_back(t.read && i + 1 == t.bytes.size() ? "NACK" : "ACK");
    }
    events.push_back("Stop");
  }
  return events;
}

// A trace file of this test's own, so that tests running side by side never share one.
std::string TraceFile() {
  return ::testing::TempDir() + "iictest-" + std::to_string(getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vcd";
}

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSigrok()) GTEST_SKIP() << "needs sigrok-cli (Debian package sigrok-cli)";
  }

  // Runs the program on the bench with a trace; returns the transfers it made.
  std::vector<Transfer> Traced(BenchConfig config, const std::string& trace) {
    config.now = ParseDateTime("2008-02-29 23:59:58");
    std::vector<Transfer> transfers;
    std::FILE* file = std::fopen(trace.c_str(), "w");
    EXPECT_NE(file, nullptr);
    {
      Bench bench(config);
      bench.traceTo(file);
      ConsoleCapture console;
      Recording = &transfers;
      EXPECT_EQ(bench.run(), 0);
      Recording = nullptr;
    }
    EXPECT_EQ(std::fclose(file), 0);
    return transfers;
  }

  void ExpectDecodeMatches(const BenchConfig& config, size_t transfers) {
    const std::string trace = TraceFile();
    const std::vector<Transfer> made = Traced(config, trace);
    EXPECT_EQ(made.size(), transfers);
    const std::vector<std::string> decoded = SigrokDecode(trace), expected = Expected(made);
    ASSERT_EQ(decoded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(decoded[i], expected[i]) << "event " << i;
    std::remove(trace.c_str());
  }
};

BenchConfig Typical() {
  BenchConfig config;
  config.devices = TypicalDevices();
  return config;
}

TEST_F(WireTest, TypicalBench) {
  // 128 probes; the expander's 3 transfers; the converter's 2; the clock's set, its polls
  // (two transfers each, until the hundredths count), and its 5 transfers after them.
  const std::string trace = TraceFile();
  const std::vector<Transfer> made = Traced(Typical(), trace);
  ASSERT_GT(made.size(), 128u + 3 + 2 + 1 + 2 + 5);
  EXPECT_EQ(SigrokDecode(trace), Expected(made));
  std::remove(trace.c_str());
}

TEST_F(WireTest, EmptyBus) {
  BenchConfig config;
  ExpectDecodeMatches(config, 128);
}

TEST_F(WireTest, StandardPortSensedOnTheControlRegister) {
  BenchConfig config = Typical();
  config.port = PortKind::Standard;
  config.senseOnData = false;
  const std::string trace = TraceFile();
  const std::vector<Transfer> made = Traced(config, trace);
  EXPECT_EQ(SigrokDecode(trace), Expected(made));
  std::remove(trace.c_str());
}

TEST_F(WireTest, StoppedClock) {
  BenchConfig config;
  DeviceSpec clock{"pcf8583", 0xA0};
  clock.stopped = true;
  config.devices = {clock};
  // 128 probes, the set, 1000 polls of two transfers, the year base's 3, the clock's 2.
  ExpectDecodeMatches(config, 128 + 1 + 2000 + 3 + 2);
}

TEST_F(WireTest, TraceHasItsSignalsAndRisingTimes) {
  const std::string trace = TraceFile();
  Traced(Typical(), trace);
  const Vcd vcd = ReadVcd(trace);
  EXPECT_EQ(vcd.timescale, "1ns");
  EXPECT_EQ(vcd.names, (std::vector<std::string>{"scl", "sda", "pin1", "pin14", "pin2",
                                                 "data_input", "gpio_scl", "gpio_sda"}));
  ASSERT_GT(vcd.steps.size(), 1000u);
  EXPECT_EQ(vcd.steps.front().time, 0u);
  EXPECT_EQ(vcd.steps.front().changes.size(), 8u);  // every signal's level at time 0
  for (size_t i = 1; i < vcd.steps.size(); ++i) {
    ASSERT_LT(vcd.steps[i - 1].time, vcd.steps[i].time) << "step " << i;
    ASSERT_EQ(vcd.steps[i].changes.size(), 1u) << "step " << i;  // one change at a time
  }
  std::remove(trace.c_str());
}

}  // namespace
