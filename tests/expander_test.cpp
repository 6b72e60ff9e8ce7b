// The I/O expander test against the bench's PCF8574, and the model on its own.
#include <gtest/gtest.h>

#include "bench/world/chips/pcf8574.hpp"
#include "support/bench_run.hpp"
#include "support/console_capture.hpp"
#include "support/expected.hpp"
#include "support/on_the_bus.hpp"
#include "support/run_process.hpp"
#include "support/start_stamps.hpp"

namespace {

TEST(ExpanderTest, ExampleRunWithP0AndP6HeldLow) {
  const ProcessResult run = RunBench({"--device", "pcf8574@4E,pins=BE"}, "\n\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "IIC Device found at address 4E\r\n"
            "\r\n"
            "Testing PCF8574 8-bit I/O expander at 4E\r\n"
            "\r\n"
            "P4 (Pin 9) should be low\r\n"
            "P4 (Pin 9) should be High\r\n"
            "Pull a pin low before continuing\r\n"
            "You pulled P0 Low\r\n"
            "You pulled P6 Low\r\n"
            "\r\n");
}

TEST(ExpanderTest, ReportsEveryLowPinInPinOrder) {
  struct Case {
    uint8_t address, held;
    const char* report;
  };
  for (const Case& c : {
           Case{0x40, 0xFF, ""},
           Case{0x4E, 0x00,
                "You pulled P0 Low\r\nYou pulled P1 Low\r\nYou pulled P2 Low\r\n"
                "You pulled P3 Low\r\nYou pulled P4 Low\r\nYou pulled P5 Low\r\n"
                "You pulled P6 Low\r\nYou pulled P7 Low\r\n"},
           Case{0x44, 0xEF, "You pulled P4 Low\r\n"},
           Case{0x40, 0x7E, "You pulled P0 Low\r\nYou pulled P7 Low\r\n"},
       }) {
    SCOPED_TRACE(Hex(c.held));
    DeviceSpec chip{"pcf8574", c.address};
    chip.pins = c.held;
    const BenchRun run = RunOnBench(Devices({chip}), "typed text is ignored\n\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Found(c.address) + "\r\n" + "Testing PCF8574 8-bit I/O expander at " +
                           Hex(c.address) +
                           "\r\n\r\nP4 (Pin 9) should be low\r\nP4 (Pin 9) should be High\r\n"
                           "Pull a pin low before continuing\r\n" +
                           c.report + "\r\n");
  }
}

TEST(ExpanderTest, ReportIsWhatTheChipReturnedWhoeverPulledThePin) {
  // Something other than the user holds P3 low from the first pattern on.
  Bench bench(Devices({{"pcf8574", 0x40}}));
  auto& chip = static_cast<Pcf8574&>(*bench.device(0x40));
  bench.bus().watch([&](bool, bool) {
    if (chip.latch() == 0x10) chip.hold(0xF7);
  });
  const BenchRun run = RunOnBench(bench, "\n\n\n");
  EXPECT_EQ(run.out, Found(0x40) + "\r\n" + ExpanderTest(0x40, 0xF7));
}

// Each prompt is written, then Enter is read, then the transfer goes out; nothing reaches the
// chip while a prompt waits. Every START after the scan is stamped with how far the console
// had got, and with the pins at that moment.
TEST(ExpanderTest, PinsChangeOnlyAfterEachEnter) {
  Bench bench(Devices({{"pcf8574", 0x40}}));
  auto& chip = static_cast<Pcf8574&>(*bench.device(0x40));
  ConsoleCapture console("\n\n\n");
  StartStamps starts(bench, console, (Found(0x40) + "\r\n").size(), [&] { return chip.pins(); });
  ASSERT_EQ(bench.run(), 0);

  const std::string output = console.output();
  auto through = [&](const std::string& prompt) { return output.find(prompt) + prompt.size(); };
  const std::vector<StartStamp> expected{
      {through("should be low\r\n"), 1, 0xFF},  // all high until the first Enter
      {through("should be High\r\n"), 2, 0x10},
      {through("before continuing\r\n"), 3, 0xFF},
  };
  ASSERT_EQ(starts.stamps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(starts.stamps[i].written, expected[i].written);
    EXPECT_EQ(starts.stamps[i].consumed, expected[i].consumed);
    EXPECT_EQ(starts.stamps[i].chip, expected[i].chip);
  }
  EXPECT_EQ(chip.latch(), 0xFF);  // left with every pin usable as an input
}

TEST(ExpanderTest, ChipGoneAfterTheScanReportsNoPin) {
  // It answered the scan, then nothing: both writes and the read fail, and the reply keeps
  // its all-high start, whatever the pins would have shown.
  DeviceSpec chip{"pcf8574", 0x40};
  chip.pins = 0x00;
  chip.vanishAfter = 1;
  Bench bench(Devices({chip}));
  const BenchRun run = RunOnBench(bench, "\n\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Found(0x40) + "\r\n" + ExpanderTest(0x40, 0xFF));
  EXPECT_NE(bench.wire().find("41 A 00 N P"), std::string::npos);  // the one answered probe
  const std::string transfers = " S 40 N P S 40 N P S 41 N";  // write, write, read: all refused
  EXPECT_EQ(bench.wire().substr(bench.wire().size() - transfers.size()), transfers);
}

TEST(Pcf8574Test, LatchesEveryByteAndReadsPinsForEveryByte) {
  DeviceSpec wanted{"pcf8574", 0x42};
  wanted.pins = 0xF0;  // P0-P3 held low from outside
  OnTheBus bus({wanted});
  auto& chip = static_cast<Pcf8574&>(*bus.bench().device(0x42));
  EXPECT_EQ(chip.latch(), 0xFF);  // every pin a weak high after power-on
  EXPECT_FALSE(bus.write(0x42, {0x12, 0x34, 0xFF}));
  EXPECT_EQ(chip.latch(), 0xFF);
  EXPECT_EQ(bus.read(0x42, 3), (std::vector<uint8_t>{0xF0, 0xF0, 0xF0}));
  EXPECT_FALSE(bus.write(0x42, {0x3C}));  // a written 0 drives its pin low
  EXPECT_EQ(bus.read(0x42, 1), std::vector<uint8_t>{0x30});
  EXPECT_TRUE(bus.write(0x44, {0x00}));  // another address: nobody answers
  EXPECT_EQ(chip.latch(), 0x3C);
  EXPECT_NE(bus.bench().wire().find("S 42 A 12 A 34 A FF A P"), std::string::npos)
      << bus.bench().wire();
}

}  // namespace
