// Whole runs of the scan and the dispatch on the bench, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/bench_run.hpp"
#include "support/expected.hpp"

namespace {

TEST(ScanTest, EmptyBus) {
  Bench bench(Devices({}));
  const BenchRun run = RunOnBench(bench);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, NoneFound);
  EXPECT_EQ(NoneFound.size(), 21u + 4u);
  EXPECT_EQ(bench.port().control(), 0xFF);  // released at the end
}

TEST(ScanTest, ListsThenReportsDevicesOutsideTheRanges) {
  const BenchRun run = RunOnBench(Devices({{"ack", 0xFE}, {"ack", 0x00}, {"ack", 0x70}}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Found(0x00) + Found(0x70) + Found(0xFE) + "\r\n" + Unknown(0x00) +
                         Unknown(0x70) + Unknown(0xFE));
}

TEST(ScanTest, ProbesEveryAddressOnceWithAOneByteRead) {
  Bench bench(Devices({{"ack", 0x70}}));
  RunOnBench(bench);
  std::string expected;
  for (int address = 0; address < 256; address += 2) {
    char probe[32];
    std::snprintf(probe, sizeof probe, address == 0x70 ? "%02X A FF N P" : "%02X N", address | 1);
    expected += std::string(expected.empty() ? "S " : address == 0x72 ? " S " : " P S ") + probe;
  }
  EXPECT_EQ(bench.wire(), expected);  // the last probe failed: SCL and SDA stay low
}

BenchConfig EveryAddress() {
  BenchConfig config;
  for (int address = 0; address < 256; address += 2)
    config.devices.push_back({"ack", static_cast<uint8_t>(address)});
  return config;
}

// What a run with ack devices at every address prints: each test reads FF from its device.
std::string AckEverywhereOutput() {
  return EveryAddressOutput(0xFF, "5.00", true, "(weekday 7) 3F (month 1F) 2 FF:FF:FF.FF");
}

TEST(ScanTest, EveryAddressAnswers) {
  const BenchRun run = RunOnBench(EveryAddress());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, AckEverywhereOutput());
}

TEST(ScanTest, SenseSourceAndPortKind) {
  struct Case {
    PortKind port;
    bool senseOnData;
    bool findsDevices;
  };
  // A standard port's data register gives back the latch, never the line.
  for (const Case& c :
       {Case{PortKind::Bidirectional, true, true}, Case{PortKind::Bidirectional, false, true},
        Case{PortKind::Standard, true, false}, Case{PortKind::Standard, false, true}}) {
    for (ChangeOrder order : {ChangeOrder::FallsFirst, ChangeOrder::Reversed}) {
      SCOPED_TRACE(testing::Message()
                   << "standard " << (c.port == PortKind::Standard) << " data " << c.senseOnData
                   << " reversed " << (order == ChangeOrder::Reversed));
      BenchConfig config = EveryAddress();
      config.port = c.port;
      config.senseOnData = c.senseOnData;
      config.order = order;
      const BenchRun run = RunOnBench(config);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, c.findsDevices ? AckEverywhereOutput() : NoneFound);
    }
  }
}

TEST(ScanTest, ReversedOrderOfSimultaneousChangesGivesTheSameRuns) {
  for (const std::vector<DeviceSpec>& devices :
       {std::vector<DeviceSpec>{}, std::vector<DeviceSpec>{{"ack", 0x00}, {"ack", 0x70}},
        TypicalDevices()}) {
    BenchConfig config = Devices(devices);
    config.now = CalendarTime{2008, 2, 29, 5, 23, 59, 58};  // not the clock, which moves on
    const BenchRun usual = RunOnBench(config);
    config.order = ChangeOrder::Reversed;
    const BenchRun reversed = RunOnBench(config);
    EXPECT_EQ(usual.out, reversed.out);
    EXPECT_EQ(usual.status, reversed.status);
  }
}

}  // namespace

namespace {

// A failed probe: START (6 writes), 8 sent bits (6 each), the acknowledge clock (7 writes and
// the read of SDA). An answered one adds 8 received bits (7 and 1 each), the master's
// not-acknowledge (6) and STOP (4). BusInit adds 2 writes and BusRelease 1.
TEST(ScanTest, PortAccessesOfAScan) {
  Bench empty(Devices({}));
  RunOnBench(empty);
  EXPECT_EQ(empty.port().writes(), 128u * 61 + 3);
  EXPECT_EQ(empty.port().reads(), 128u);

  Bench one(Devices({{"ack", 0x70}}));
  RunOnBench(one);
  EXPECT_EQ(one.port().writes() - empty.port().writes(), 8u * 7 + 6 + 4);
  EXPECT_EQ(one.port().reads() - empty.port().reads(), 8u);
}

}  // namespace
