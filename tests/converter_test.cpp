// The converter test against the bench's PCF8591, and the model on its own.
#include <gtest/gtest.h>

#include <deque>

#include "bench/linked/port_seam.hpp"
#include "bench/world/chips/pcf8591.hpp"
#include "bench/world/i2c_bus.hpp"
#include "bench/world/printer_port.hpp"
#include "bus/bus.hpp"
#include "devices/devices.hpp"
#include "support/bench_run.hpp"
#include "support/console_capture.hpp"
#include "support/expected.hpp"
#include "support/on_the_bus.hpp"
#include "support/run_process.hpp"
#include "support/start_stamps.hpp"

namespace {

TEST(ConverterTest, ExampleRunAtNinetyReadsBackTwoVolts) {
  // AOUT is wired to AIN0, so byte 2 of the reply is the 0x66 just written.
  const BenchRun run = RunOnBench(Devices({{"pcf8591", 0x90}}), "\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "IIC Device found at address 90\r\n"
            "\r\n"
            "Testing PCF8591 8-bit A/D and D/A Converter at 90\r\n"
            "\r\n"
            "Aout (Pin 15) should be 2.0 Volts\r\n"
            "Ain0 (Pin 1) is 2.00 Volts\r\n");
}

TEST(ConverterTest, InputCodeSetOnTheCommandLine) {
  const ProcessResult run = RunBench({"--device", "pcf8591@9E,ain0=80"}, "\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Found(0x9E) + "\r\n" + ConverterTest(0x9E, "2.51"));
}

// c x 5 / 255 rounded to the nearest hundredth in exact rational arithmetic; no code falls
// on a half.
std::string ExactVolts(unsigned code) {
  const unsigned hundredths = (code * 500 * 2 + 255) / 510;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100, hundredths % 100);
  return text;
}

TEST(ConverterTest, EveryCodePrintsItsVoltageRounded) {
  EXPECT_EQ(ExactVolts(0x00), "0.00");
  EXPECT_EQ(ExactVolts(0x01), "0.02");
  EXPECT_EQ(ExactVolts(0x66), "2.00");
  EXPECT_EQ(ExactVolts(0x80), "2.51");
  EXPECT_EQ(ExactVolts(0xFF), "5.00");
  for (unsigned code = 0; code < 256; ++code) {
    SCOPED_TRACE(Hex(code));
    DeviceSpec chip{"pcf8591", 0x90};
    chip.ain0 = static_cast<uint8_t>(code);
    const BenchRun run = RunOnBench(Devices({chip}));
    EXPECT_EQ(run.out, Found(0x90) + "\r\n" + ConverterTest(0x90, ExactVolts(code)));
  }
}

// A device that answers with the bytes a test gives it.
class ScriptedDevice : public I2cDevice {
 public:
  explicit ScriptedDevice(std::deque<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool answersTo(uint8_t address7) const override { return address7 == 0x48; }
  bool addressed(bool) override { return true; }
  bool received(uint8_t) override { return true; }
  uint8_t nextByte() override {
    const uint8_t byte = bytes_.empty() ? 0xFF : bytes_.front();
    if (!bytes_.empty()) bytes_.pop_front();
    return byte;
  }

 private:
  std::deque<uint8_t> bytes_;
};

TEST(ConverterTest, FirstByteOfTheReplyHasNoEffect) {
  for (uint8_t first : {0x00, 0x66, 0x80, 0xFF}) {
    SCOPED_TRACE(Hex(first));
    ScriptedDevice device({first, 0x33});
    I2cBus bus;
    I2cTarget target(&device);
    bus.attach(target);
    PrinterPort port(PortKind::Bidirectional, bus);
    InstallPort(&port);
    ConsoleCapture console("\n\n");
    BusInit(1, 1, true);
    TestConverter(0x90);
    InstallPort(nullptr);
    EXPECT_EQ(console.output(), ConverterTest(0x90, "1.00"));
  }
}

// The set-up write goes out before the prompt; the read only after the first Enter; then the
// test waits for one more line. Every START after the scan is stamped with how far the
// console had got.
TEST(ConverterTest, WriteBeforeThePromptReadAfterEnterThenAWait) {
  Bench bench(Devices({{"pcf8591", 0x90}}));
  auto& chip = static_cast<Pcf8591&>(*bench.device(0x90));
  ConsoleCapture console("\n\nnot for the program\n");
  StartStamps starts(bench, console, (Found(0x90) + "\r\n").size(), [&] { return chip.dac(); });
  ASSERT_EQ(bench.run(), 0);
  const std::string output = console.output();
  ASSERT_EQ(starts.stamps.size(), 2u);
  EXPECT_EQ(starts.stamps[0].written, output.find("Aout"));  // right after the heading
  EXPECT_EQ(starts.stamps[0].consumed, 0u);
  EXPECT_EQ(starts.stamps[1].written, output.find("Ain0"));
  EXPECT_EQ(starts.stamps[1].consumed, 1u);
  EXPECT_EQ(starts.stamps[1].chip, 0x66);  // the output was set before the user pressed Enter
  EXPECT_EQ(console.unread(), "not for the program\n");
  EXPECT_EQ(output.substr(output.size() - 7), "Volts\r\n");  // no empty line after it
}

TEST(ConverterTest, ChipGoneAfterTheScanPrintsTheIdleBusReading) {
  // The read fails and the reply keeps its all-ones start: full scale.
  DeviceSpec chip{"pcf8591", 0x90};
  chip.vanishAfter = 1;
  const BenchRun run = RunOnBench(Devices({chip}), "\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Found(0x90) + "\r\n" + ConverterTest(0x90, "5.00"));
}

TEST(Pcf8591Test, FirstByteOfAReadIsThePreviousResult) {
  OnTheBus bus({{"pcf8591", 0x92}});  // AOUT wired to AIN0
  EXPECT_FALSE(bus.write(0x92, {0x40, 0x10}));
  EXPECT_EQ(bus.read(0x92, 2), (std::vector<uint8_t>{0x80, 0x10}));  // 0x80: the power-on result
  EXPECT_FALSE(bus.write(0x92, {0x40, 0x20}));                       // a write converts nothing
  // The conversion started at the last read's master acknowledge comes first, then a fresh one.
  EXPECT_EQ(bus.read(0x92, 2), (std::vector<uint8_t>{0x10, 0x20}));
}

TEST(Pcf8591Test, AutoIncrementStepsThroughTheChannels) {
  DeviceSpec wanted{"pcf8591", 0x90};
  wanted.ain0 = 0x11;
  OnTheBus bus({wanted});
  auto& chip = static_cast<Pcf8591&>(*bus.bench().device(0x90));
  EXPECT_FALSE(bus.write(0x90, {0x04}));  // four single-ended inputs, auto-increment, AIN0
  // The power-on result, then AIN0, AIN1, AIN2, AIN3, AIN0; the unwired inputs read 0x00.
  EXPECT_EQ(bus.read(0x90, 6), (std::vector<uint8_t>{0x80, 0x11, 0x00, 0x00, 0x00, 0x11}));
  EXPECT_EQ(chip.channel(), 2);  // the last acknowledge started a conversion of AIN1
}

TEST(Pcf8591Test, LaterBytesOfAWriteLoadTheConverter) {
  OnTheBus bus({{"pcf8591", 0x90}});
  auto& chip = static_cast<Pcf8591&>(*bus.bench().device(0x90));
  EXPECT_FALSE(bus.write(0x90, {0x40, 0x10, 0x20, 0x66}));
  EXPECT_EQ(chip.control(), 0x40);
  EXPECT_EQ(chip.dac(), 0x66);
  EXPECT_EQ(bus.read(0x90, 2)[1], 0x66);  // AOUT wired to AIN0
  EXPECT_FALSE(bus.write(0x90, {0x00}));  // output off: AIN0 is left floating at AGND
  EXPECT_EQ(bus.read(0x90, 2)[1], 0x00);
}

TEST(Pcf8591Test, AnyControlByteIsTakenSafely) {
  OnTheBus bus({{"pcf8591", 0x90}});
  auto& chip = static_cast<Pcf8591&>(*bus.bench().device(0x90));
  for (unsigned control = 0; control < 256; ++control) {
    SCOPED_TRACE(Hex(control));
    ASSERT_FALSE(bus.write(0x90, {static_cast<uint8_t>(control), 0x7F}));
    ASSERT_EQ(bus.read(0x90, 5).size(), 5u);
    EXPECT_LT(chip.channel(), 4);
  }
  // Two differential pairs: pair 0 is AIN0 (AOUT at 0xFF) minus AIN1 (AGND), in two's
  // complement, so it saturates at +127.
  ASSERT_FALSE(bus.write(0x90, {0x70, 0xFF}));
  EXPECT_EQ(bus.read(0x90, 2)[1], 0x7F);
}

}  // namespace
