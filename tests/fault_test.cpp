// A bad bus: devices that vanish after the scan and SDA held low. Each run goes on to its end
// exactly as the program's rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "support/bench_run.hpp"
#include "support/expected.hpp"
#include "support/run_process.hpp"

namespace {

TEST(FaultTest, EveryKindVanishes) {
  struct Case {
    const char* kind;
    uint8_t address;
    std::string afterScan;  // its test once it has gone: every transfer fails
  };
  for (const Case& c : {
           Case{"ack", 0x70, Unknown(0x70)},
           Case{"pcf8574", 0x40, ExpanderTest(0x40, 0xFF)},
           Case{"pcf8591", 0x90, ConverterTest(0x90, "5.00")},
           Case{"pcf8583", 0xA0, ClockTest(0xA0, false, "(weekday 7) 3F (month 1F) 2 FF:FF:FF.FF")},
       }) {
    SCOPED_TRACE(c.kind);
    DeviceSpec never{c.kind, c.address};
    never.vanishAfter = 0;
    EXPECT_EQ(RunOnBench(Devices({never}), "\n\n\n").out, NoneFound);

    DeviceSpec once{c.kind, c.address};
    once.vanishAfter = 1;
    Bench bench(Devices({once}));
    const BenchRun run = RunOnBench(bench, "\n\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Found(c.address) + "\r\n" + c.afterScan);
    // Only the scan's probe was answered: one acknowledge on the whole wire.
    std::istringstream wire(bench.wire());
    EXPECT_EQ(std::count(std::istream_iterator<std::string>(wire), {}, "A"), 1);
  }
}

TEST(FaultTest, SdaHeldLowAcknowledgesEverythingAndReadsZeros) {
  // Every address acknowledges; every byte read is 0x00: all eight pins low, 0.00 V, a clock
  // that never counts, weekday 0 and month 0.
  const std::string output =
      EveryAddressOutput(0x00, "0.00", false, "Sunday 00 (month 00) 0 00:00:00.00");
  for (bool senseOnData : {true, false}) {
    for (ChangeOrder order : {ChangeOrder::FallsFirst, ChangeOrder::Reversed}) {
      BenchConfig config = Devices(TypicalDevices());
      config.sdaHeldLow = true;
      config.senseOnData = senseOnData;
      config.order = order;
      const BenchRun run = RunOnBench(config);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, output);
    }
  }
  // A standard port sensed on the data register reads its latch, never the line.
  BenchConfig standard = Devices({});
  standard.sdaHeldLow = true;
  standard.port = PortKind::Standard;
  EXPECT_EQ(RunOnBench(standard).out, NoneFound);
}

TEST(FaultTest, SdaLowFromTheCommandLine) {
  const ProcessResult run = RunBench({"--device", "none", "--fault", "sda-low"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, EveryAddressOutput(0x00, "0.00", false, "Sunday 00 (month 00) 0 00:00:00.00"));
}

TEST(StatsTest, FiguresMatchTheAccessesCounted) {
  Bench bench(Devices({}));
  RunOnBench(bench);
  const std::string counts = "port writes: " + std::to_string(bench.port().writes()) +
                             "\nport reads: " + std::to_string(bench.port().reads()) + "\n";
  EXPECT_EQ(counts, "port writes: 7811\nport reads: 128\n");
  struct Case {
    const char* accessNs;
    const char* busTime;  // 7939 accesses of this length
  };
  for (const Case& c :
       {Case{"1000", "7.939"}, Case{"2000", "15.878"}, Case{"10", "0.079"}, Case{"1", "0.008"}}) {
    SCOPED_TRACE(c.accessNs);
    const ProcessResult run = RunBench({"--device", "none", "--stats", "--access-ns", c.accessNs});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, NoneFound);
    EXPECT_EQ(run.err.substr(0, run.err.find("fSCL")), counts + "bus time: " + c.busTime + " ms\n");
  }
}

TEST(TraceOptionTest, UnwritableTraceIsAUsageError) {
  const ProcessResult run = RunBench({"--trace", "/nonexistent/folder/run.vcd"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "iictest-bench: cannot write the trace to '/nonexistent/folder/run.vcd': No such file "
            "or directory\n");
}

}  // namespace
