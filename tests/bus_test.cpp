// The exact port accesses of the bus, checked against its table of line states.
#include "bus/bus.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bus/printer_port/lines.hpp"
#include "bus/printer_port/signalling.hpp"
#include "support/console_capture.hpp"
#include "support/recording_port.hpp"

namespace {

// The line states as (register, value) writes; "c?" and "d?" are reads of SDA.
const std::string HH = "cD0 dFF", HL = "cD2 dFE", LH = "cD1 dFF", LL = "cD3 dFE", IN = "cF0 dFF",
                  LC = "cD3";

// Joins the parts with single spaces and skips empty ones, so that a piece that is absent, such as
// the bytes of an empty read, leaves no double space in a text compared exactly with the port's
// trace.
std::string Join(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

// The first letter of a state is SCL, the second SDA: a START is SDA falling while SCL is high, a
// STOP is SDA rising while SCL is high. These strings are built from the states above, which must
// stay defined first.
const std::string Start = Join({HH, HH, HL});
const std::string Stop = Join({HL, HH});
std::string Bit(int bit) { return bit ? Join({LH, HH, LH}) : Join({LL, HL, LL}); }
// One bit from the device: SDA is released, sensed once while SCL is high, and SCL goes low again.
// The closing LC writes the control register alone, so the data register still holds 0xFF.
std::string Received(const char* sense = "d?") { return Join({LH, IN, sense, LH, LC}); }
// The most significant bit goes first: 0x40 is Bit(0), Bit(1), then six times Bit(0).
std::string Bits(uint8_t byte) {
  std::string text;
  for (int i = 7; i >= 0; --i) text = Join({text, Bit((byte >> i) & 1)});
  return text;
}
// Eight bits from the device, then the reader's own acknowledge: 0 asks for another byte, 1 after
// the last one tells the device to stop sending.
std::string ReceivedByte(bool last) {
  std::string text;
  for (int i = 0; i < 8; ++i) text = Join({text, Received()});
  return Join({text, Bit(last ? 1 : 0)});
}
// Length serves as the next free index while filling, and ends as the number of bytes.
BusMessage Message(std::initializer_list<uint8_t> bytes) {
  BusMessage message{};
  for (uint8_t byte : bytes) message.Bytes[message.Length++] = byte;
  return message;
}

class BusTest : public ::testing::Test {
 protected:
  // BusInit writes the idle state to the port; clearing the record afterwards lets each test's
  // trace begin with its own calls.
  void SetUp() override {
    BusInit(1, 1, true);
    port.accesses.clear();
  }
  ConsoleCapture console;
  RecordingPort port;
};

struct SpeedCase {
  int16_t speed;
  const char* message;
  int16_t wait, longWait;
};

// The long wait is twice the wait, which sets the upper limit: 16383 doubles to 32766 and still
// fits an int16_t, while 16384 would give 32768 and not fit.
TEST(BusInitTest, ClampsSpeedWithItsMessages) {
  for (const SpeedCase& c :
       {SpeedCase{0, "Init speed too low, 1 assumed\r\n", 1, 2},
        SpeedCase{-32768, "Init speed too low, 1 assumed\r\n", 1, 2}, SpeedCase{1, "", 1, 2},
        SpeedCase{16383, "", 16383, 32766},
        SpeedCase{16384, "Init speed too high, 16383 assumed\r\n", 16383, 32766},
        SpeedCase{32767, "Init speed too high, 16383 assumed\r\n", 16383, 32766}}) {
    SCOPED_TRACE(c.speed);
    ConsoleCapture console;
    RecordingPort port;
    BusInit(1, c.speed, true);
    EXPECT_EQ(console.output(), c.message);
    EXPECT_EQ(WaitCount, c.wait);
    EXPECT_EQ(LongWaitCount, c.longWait);
  }
}

TEST(BusInitTest, ChoosesThePortAndLeavesTheBusIdle) {
  struct PortCase {
    uint8_t select;
    uint16_t data;
  };
  // Only 2 and 3 select another port; 0, 4 and 255 fall back to the same one as 1, without a
  // message.
  for (const PortCase& c : {PortCase{0, 0x378}, PortCase{1, 0x378}, PortCase{2, 0x278},
                            PortCase{3, 0x3BC}, PortCase{4, 0x378}, PortCase{255, 0x378}}) {
    SCOPED_TRACE(static_cast<int>(c.select));
    ConsoleCapture console;
    RecordingPort port;
    BusInit(c.select, 1, false);
    EXPECT_EQ(DataPort, c.data);
    EXPECT_EQ(ControlPort, c.data + 2);
    // Access is gained before the first write, and the two writes are the idle state.
    EXPECT_EQ(port.claimed, std::vector<uint16_t>{c.data});
    EXPECT_EQ(port.trace(c.data), HH);
    EXPECT_EQ(console.output(), "");
  }
}

TEST_F(BusTest, ReleaseWritesOnlyTheControlRegister) {
  // The bit ends with both lines low, so the release is seen to work from a bus that is not idle.
  SendBit(false);  // whatever state the lines are in
  port.accesses.clear();
  BusRelease();
  EXPECT_EQ(port.trace(), "cFF");
}

TEST_F(BusTest, ConditionsAndBitsDriveTheirLineStates) {
  StartCondition();
  EXPECT_EQ(port.trace(), Join({HH, HH, HL}));
  port.accesses.clear();
  StopCondition();
  EXPECT_EQ(port.trace(), Join({HL, HH}));
  port.accesses.clear();
  SendBit(false);
  EXPECT_EQ(port.trace(), Join({LL, HL, LL}));
  port.accesses.clear();
  SendBit(true);
  EXPECT_EQ(port.trace(), Join({LH, HH, LH}));
  port.accesses.clear();
  EXPECT_EQ(ReceiveBit(), 1);
  EXPECT_EQ(port.trace(), Join({LH, IN, "d?", LH, LC}));
}

// The two registers show SDA differently: in the data register it is bit 0, as it stands (0xFE
// low, 0xFF high); in the control register it is bit 1, inverted (0xF2 low, 0xF0 high).
TEST(SenseSdaTest, ReadsEitherRegister) {
  ConsoleCapture console;
  RecordingPort port;
  BusInit(1, 1, true);
  port.sdaLevels = {0, 1};
  EXPECT_EQ(SenseSda(), 0);  // data register 0xFE
  EXPECT_EQ(SenseSda(), 1);  // 0xFF
  BusInit(1, 1, false);
  port.sdaLevels = {0, 1};
  EXPECT_EQ(SenseSda(), 0);  // control register 0xF2
  EXPECT_EQ(SenseSda(), 1);  // 0xF0
  port.accesses.clear();
  ReceiveBit();
  EXPECT_EQ(port.trace(), Join({LH, IN, "c?", LH, LC}));
}

TEST_F(BusTest, WriteWithAcknowledges) {
  // Each sensing of SDA takes the next level from this list: here the acknowledge of the address,
  // then that of the byte. Once the list is used up, SDA reads 1, as on a bus where nobody
  // answers.
  port.sdaLevels = {0, 0};
  EXPECT_FALSE(BusWrite(0x40, Message({0x5A})));
  EXPECT_EQ(port.trace(), Join({Start, Bits(0x40), Received(), Bits(0x5A), Received(), Stop}));
}

TEST_F(BusTest, EmptyWriteIsTheAddressAlone) {
  port.sdaLevels = {0};
  EXPECT_FALSE(BusWrite(0x40, Message({})));
  EXPECT_EQ(port.trace(), Join({Start, Bits(0x40), Received(), Stop}));
}

// With no levels listed the address acknowledge reads 1, so both calls return true, their sign of
// failure. The trace ends at that bit, and a failed read leaves the reply's length and bytes as
// they were.
TEST_F(BusTest, AddressNotAcknowledgedEndsWithoutStop) {
  EXPECT_TRUE(BusWrite(0x40, Message({0x5A})));
  EXPECT_EQ(port.trace(), Join({Start, Bits(0x40), Received()}));

  port.accesses.clear();
  BusMessage reply = Message({1, 2, 3});
  EXPECT_TRUE(BusRead(0x40, reply, 2));
  EXPECT_EQ(port.trace(), Join({Start, Bits(0x41), Received()}));
  EXPECT_EQ(reply.Length, 3);
  EXPECT_EQ(reply.Bytes[0], 1);
  EXPECT_EQ(reply.Bytes[1], 2);
  EXPECT_EQ(reply.Bytes[2], 3);
}

TEST_F(BusTest, DataByteNotAcknowledgedLeavesTheRestUnsent) {
  // The address and 0x11 are acknowledged, 0x22 is not: 0x33 is never sent, and no STOP follows.
  port.sdaLevels = {0, 0, 1};
  EXPECT_TRUE(BusWrite(0x40, Message({0x11, 0x22, 0x33})));
  EXPECT_EQ(port.trace(),
            Join({Start, Bits(0x40), Received(), Bits(0x11), Received(), Bits(0x22), Received()}));
}

TEST_F(BusTest, ReadOfZeroOneAndThreeBytes) {
  struct ReadCase {
    int16_t count;
    std::string bytes;
  };
  for (const ReadCase& c :
       {ReadCase{0, ""}, ReadCase{1, ReceivedByte(true)},
        ReadCase{3, Join({ReceivedByte(false), ReceivedByte(false), ReceivedByte(true)})}}) {
    SCOPED_TRACE(c.count);
    port.accesses.clear();
    port.sdaLevels = {0};  // the address acknowledge; the bytes then read as 0xFF
    // The reply starts with four bytes, so its length matches the count afterwards only if the
    // read sets it, even for a count of 0.
    BusMessage reply = Message({9, 9, 9, 9});
    EXPECT_FALSE(BusRead(0x40, reply, c.count));
    EXPECT_EQ(port.trace(), Join({Start, Bits(0x41), Received(), c.bytes, Stop}));
    EXPECT_EQ(reply.Length, c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(reply.Bytes[i], 0xFF);
  }
}

TEST_F(BusTest, ReadTakesBitsMostSignificantFirst) {
  // The pattern is not symmetrical, so a reversed order would show: least significant bit first
  // would give 0x65 instead of 0xA6.
  port.sdaLevels = {0, 1, 0, 1, 0, 0, 1, 1, 0};  // acknowledge, then 1010 0110
  BusMessage reply{};
  EXPECT_FALSE(BusRead(0x90, reply, 1));
  EXPECT_EQ(reply.Bytes[0], 0xA6);
}

// Bit 0 is the bus's own read or write flag: a write to 0x41 sends 0x40, just as a read from 0x40
// sends 0x41 in the tests above.
TEST_F(BusTest, AddressBitZeroNeverReachesTheWire) {
  port.sdaLevels = {0};
  BusWrite(0x41, Message({}));
  const std::string odd = port.trace();
  port.accesses.clear();
  port.sdaLevels = {0};
  BusWrite(0x40, Message({}));
  EXPECT_EQ(odd, port.trace());
}

TEST_F(BusTest, ReadCountOutsideTheMessageIsRefusedUntouched) {
  // A refused count must not even cause a START, so the trace stays empty through all the rounds
  // without being cleared. 255 is the largest count accepted, 256 the first one too large.
  for (int16_t count : {int16_t{-1}, int16_t{256}, int16_t{-32768}, int16_t{32767}}) {
    SCOPED_TRACE(count);
    BusMessage reply = Message({7});
    EXPECT_TRUE(BusRead(0x40, reply, count));
    EXPECT_EQ(port.trace(), "");
    EXPECT_EQ(reply.Length, 1);
    EXPECT_EQ(reply.Bytes[0], 7);
  }
  port.sdaLevels = {0};
  BusMessage full{};
  EXPECT_FALSE(BusRead(0x40, full, 255));
  EXPECT_EQ(full.Length, 255);
}

TEST_F(BusTest, TransferAfterAFailedOneStartsAgainFromSclLow) {
  BusMessage reply{};
  BusRead(0x40, reply, 1);  // nobody answers: SCL low, pin 14 low
  port.accesses.clear();
  // Only the opening of the trace is compared, since the address bits and the missing acknowledge
  // come after it.
  BusRead(0x42, reply, 1);
  // 0xD0 raises SCL and releases pin 14 in one write: a repeated START follows.
  EXPECT_EQ(port.trace().substr(0, Start.size()), Start);
}

}  // namespace
