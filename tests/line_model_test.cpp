// The simulated port and adapter: wired-AND lines, register read-back, the order of two changes
// made by one write, time, and faults.
#include <gtest/gtest.h>

#include <string>

#include "bench/world/chips/ack_device.hpp"
#include "bench/world/i2c_bus.hpp"
#include "bench/world/i2c_target.hpp"
#include "bench/world/printer_port.hpp"

namespace {

constexpr uint16_t Data = PrinterPort::Base, Control = PrinterPort::Base + 2;

// A device that holds SDA low whenever the test says so: its target is driven by hand.
struct Rig {
  explicit Rig(PortKind kind, ChangeOrder order = ChangeOrder::FallsFirst)
      : port(kind, bus, order) {
    bus.watch([this](bool scl, bool sda) {
      if (!changes.empty()) changes += ' ';
      changes += scl ? "SCL+" : "SCL-";
      changes += sda ? "/SDA+" : "/SDA-";
    });
  }
  void set(uint8_t control, uint8_t data) {
    port.out(Control, control);
    port.out(Data, data);
  }
  I2cBus bus;
  PrinterPort port;
  std::string changes;
};

TEST(LineModelTest, LinesAreWiredAnd) {
  struct Case {
    PortKind kind;
    uint8_t control, data;
    bool scl, sda;
  };
  for (const Case& c : {
           Case{PortKind::Bidirectional, 0xD0, 0xFF, true, true},
           Case{PortKind::Bidirectional, 0xD2, 0xFF, true, false},  // pin 14 pulls
           Case{PortKind::Bidirectional, 0xD0, 0xFE, true, false},  // D0 driven low pulls
           Case{PortKind::Bidirectional, 0xF0, 0xFE, true, true},   // D0 an input: it doesn't
           Case{PortKind::Standard, 0xF0, 0xFE, true, false},       // a standard port drives it
           Case{PortKind::Bidirectional, 0xD1, 0xFF, false, true},  // pin 1 pulls SCL
           Case{PortKind::Standard, 0xFF, 0xFF, false, false},      // released: pins 1, 14 low
       }) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.control} << " " << int{c.data});
    Rig rig(c.kind);
    rig.set(c.control, c.data);
    EXPECT_EQ(rig.bus.scl(), c.scl);
    EXPECT_EQ(rig.bus.sda(), c.sda);
  }
}

TEST(LineModelTest, OutsideHoldingSdaLowWinsOverAHighD0) {
  Rig rig(PortKind::Standard);
  rig.set(0xD0, 0xFF);
  rig.bus.holdSdaLow(true);
  EXPECT_FALSE(rig.bus.sda());
  EXPECT_EQ(rig.port.in(Control)&0x02, 0x02);  // control bit 1 reads 1 while SDA is low
  rig.bus.holdSdaLow(false);
  EXPECT_TRUE(rig.bus.sda());
}

TEST(LineModelTest, DataRegisterReadsPinsOnlyWhileTheyAreInputs) {
  Rig bidir(PortKind::Bidirectional);
  bidir.set(0xF0, 0x5A);  // inputs: D0 shows SDA, D1-D7 read 1
  EXPECT_EQ(bidir.port.in(Data), 0xFF);
  bidir.bus.holdSdaLow(true);
  EXPECT_EQ(bidir.port.in(Data), 0xFE);
  bidir.set(0xD0, 0x5A);  // outputs: the latch
  EXPECT_EQ(bidir.port.in(Data), 0x5A);

  Rig standard(PortKind::Standard);
  standard.set(0xF0, 0xFF);
  standard.bus.holdSdaLow(true);
  EXPECT_EQ(standard.port.in(Data), 0xFF);  // always the latch, whatever SDA does
}

TEST(LineModelTest, ControlRegisterReadsPinsInverted) {
  struct Case {
    uint8_t written, read;
  };
  // Bits 0, 1, 3 from pins 1, 14, 17 inverted; bit 2 pin 16; 4, 5 as written; 6, 7 are 1.
  for (const Case& c : {Case{0xD0, 0xD0}, Case{0xD2, 0xD2}, Case{0xF0, 0xF0}, Case{0xD3, 0xD3},
                        Case{0x00, 0xC0}, Case{0x0C, 0xCC}, Case{0xFF, 0xFF}}) {
    for (PortKind kind : {PortKind::Bidirectional, PortKind::Standard}) {
      SCOPED_TRACE(testing::Message() << std::hex << int{c.written});
      Rig rig(kind);
      rig.set(c.written, 0xFF);
      EXPECT_EQ(rig.port.in(Control), c.read);
    }
  }
}

TEST(LineModelTest, OneWriteChangesTwoLinesInTheModelsOrder) {
  struct Case {
    ChangeOrder order;
    uint8_t from, to;
    const char* changes;
  };
  for (const Case& c : {
           // Both rise (the write after a failed transfer): SCL first.
           Case{ChangeOrder::FallsFirst, 0xD3, 0xD0, "SCL+/SDA- SCL+/SDA+"},
           Case{ChangeOrder::Reversed, 0xD3, 0xD0, "SCL-/SDA+ SCL+/SDA+"},
           // SCL rises as SDA falls (the STOP after a sent 1): the fall first.
           Case{ChangeOrder::FallsFirst, 0xD1, 0xD2, "SCL-/SDA- SCL+/SDA-"},
           Case{ChangeOrder::Reversed, 0xD1, 0xD2, "SCL+/SDA+ SCL+/SDA-"},
       }) {
    SCOPED_TRACE(c.changes);
    Rig rig(PortKind::Bidirectional, c.order);
    rig.set(c.from, 0xFF);
    rig.changes.clear();
    rig.port.out(Control, c.to);
    EXPECT_EQ(rig.changes, c.changes);
  }
}

TEST(LineModelTest, EveryAccessTakesTheAccessTime) {
  I2cBus bus;
  PrinterPort port(PortKind::Bidirectional, bus, ChangeOrder::FallsFirst, 250);
  port.out(Control, 0xD0);
  port.in(Data);
  port.in(Control);
  EXPECT_EQ(port.nowNs(), 750u);
  EXPECT_EQ(port.writes(), 1u);
  EXPECT_EQ(port.reads(), 2u);
}

TEST(LineModelTest, AccessOutsideTheTwoRegistersIsAFault) {
  I2cBus bus;
  PrinterPort port(PortKind::Bidirectional, bus);
  port.in(Data + 1);  // the status register
  port.out(0x278, 0xFF);
  port.out(Control, 0xD0);
  ASSERT_EQ(port.faults().size(), 2u);
  EXPECT_EQ(port.faults()[0], "read of 0x379, outside the data and control registers");
  EXPECT_EQ(port.faults()[1], "write of 0x278, outside the data and control registers");
}

// A target driven edge by edge, as a master would: it acknowledges, sends MSB first, and
// changes SDA only while SCL is low.
class TargetTest : public ::testing::Test {
 protected:
  TargetTest() : device(0x20), target(&device, &log) {}
  void lines(bool scl, bool sda) {
    const bool pulled = target.pullsSdaLow();
    target.lines(scl, sda && !pulled);
    if (scl) {
      EXPECT_EQ(target.pullsSdaLow(), pulled) << "the target moved SDA while SCL was high";
    }
  }
  // One clock with SDA at the master's level; returns the line level at SCL high.
  bool clock(bool masterSda) {
    lines(false, masterSda);
    const bool level = masterSda && !target.pullsSdaLow();
    lines(true, level);
    lines(false, masterSda && !target.pullsSdaLow());
    return level;
  }
  void start() {
    lines(true, true);
    lines(true, false);
    lines(false, false);
  }
  void stop() {
    lines(false, false);
    lines(true, false);
    lines(true, true);
  }
  bool sendByte(uint8_t byte) {
    for (int i = 7; i >= 0; --i) clock((byte >> i) & 1);
    return !clock(true);
  }
  uint8_t readByte(bool ack) {
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) value = static_cast<uint8_t>(value << 1 | clock(true));
    clock(!ack);
    return value;
  }
  AckDevice device;
  std::string log;
  I2cTarget target;
};

TEST_F(TargetTest, AcknowledgesItsAddressAndWrittenBytes) {
  start();
  EXPECT_TRUE(sendByte(0x40));
  EXPECT_TRUE(sendByte(0x5A));
  stop();
  start();
  EXPECT_FALSE(sendByte(0x42));  // another address: nobody answers
  stop();
  EXPECT_EQ(log, "S 40 A 5A A P S 42 N P");
}

TEST_F(TargetTest, SendsUntilTheMastersNotAcknowledge) {
  start();
  EXPECT_TRUE(sendByte(0x41));
  EXPECT_EQ(readByte(true), 0xFF);
  EXPECT_EQ(readByte(false), 0xFF);
  EXPECT_FALSE(target.pullsSdaLow());
  stop();
  EXPECT_EQ(log, "S 41 A FF A FF N P");
}

TEST_F(TargetTest, VanishedDeviceNoLongerAnswers) {
  target.vanishAfter(1);
  start();
  EXPECT_TRUE(sendByte(0x40));
  start();
  EXPECT_FALSE(sendByte(0x40));
  stop();
  EXPECT_EQ(log, "S 40 A Sr 40 N P");
}

}  // namespace
