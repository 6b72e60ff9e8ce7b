// The simulated system's kernel I²C adapter, /dev/i2c-1, as real clients use it: i2c-tools,
// python's smbus2 and a program of our own. Each must print what it would on a real bus with
// these chips, put on the wire the messages it asked for, and meet the kernel's errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/decode.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

// Where CI runs, every client is there (.ci/run installs them); elsewhere a missing one skips.
bool Have(const std::string& program) {
  if (access(program.c_str(), X_OK) == 0) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << program << " is missing; .ci/run installs it";
  return false;
}
#define NEED(program) \
  if (!Have(program)) GTEST_SKIP() << "needs " << program

// An i2cdetect table, as i2c-tools prints it: a cell for every address, blank outside the
// range probed, the address where a device answered, UU where a driver holds it.
std::string DetectTable(unsigned first, unsigned last, const std::set<unsigned>& answer,
                        const std::set<unsigned>& bound = {}) {
  std::string table = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
  for (unsigned row = 0; row < 128; row += 16) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%02x: ", row);
    table += cell;
    for (unsigned address = row; address < row + 16; ++address) {
      std::snprintf(cell, sizeof cell, "%02x ", address);
      table += address < first || address > last ? "   "
               : bound.count(address) != 0       ? "UU "
               : answer.count(address) != 0      ? cell
                                                 : "-- ";
    }
    table += "\n";
  }
  return table;
}

const std::set<unsigned> TypicalChips = {0x20, 0x38, 0x48, 0x50};

struct Client {
  const char* name;
  std::vector<std::string> bench;  // the bench's options, then -- and the client
  std::string out;
};

ProcessResult OnBench(const std::vector<std::string>& command) {
  return RunBench(Args({{"--now", "2008-02-29 23:59:58"}, command}));
}

void ExpectPrints(const Client& client) {
  const ProcessResult run = OnBench(client.bench);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, client.out);
}

TEST(I2cToolsTest, I2cdetectInItsModes) {
  NEED("/usr/sbin/i2cdetect");
  const std::string functionality =
      "Functionalities implemented by /dev/i2c/1:\n"
      "I2C                              yes\nSMBus Quick Command              yes\n"
      "SMBus Send Byte                  yes\nSMBus Receive Byte               yes\n"
      "SMBus Write Byte                 yes\nSMBus Read Byte                  yes\n"
      "SMBus Write Word                 yes\nSMBus Read Word                  yes\n"
      "SMBus Process Call               yes\nSMBus Block Write                yes\n"
      "SMBus Block Read                 yes\nSMBus Block Process Call         yes\n"
      "SMBus PEC                        yes\nI2C Block Write                  yes\n"
      "I2C Block Read                   yes\n";
  for (const Client& c : {
           Client{"typical", {"--", "i2cdetect", "-y", "1"}, DetectTable(0x08, 0x77, TypicalChips)},
           Client{"reads",
                  {"--", "i2cdetect", "-y", "-r", "1"},
                  DetectTable(0x08, 0x77, TypicalChips)},
           Client{"quick writes",
                  {"--", "i2cdetect", "-y", "-q", "1"},
                  DetectTable(0x08, 0x77, TypicalChips)},
           Client{
               "all", {"--", "i2cdetect", "-y", "-a", "1"}, DetectTable(0x00, 0x7F, TypicalChips)},
           Client{"a range",
                  {"--", "i2cdetect", "-y", "1", "0x20", "0x4f"},
                  DetectTable(0x20, 0x4F, TypicalChips)},
           Client{"a bound converter",
                  {"--device", "pcf8591@90,bound", "--device", "pcf8574@4E", "--", "i2cdetect",
                   "-y", "1"},
                  DetectTable(0x08, 0x77, {0x27}, {0x48})},
           Client{"functionality", {"--", "i2cdetect", "-F", "1"}, functionality},
           Client{"the list",
                  {"--", "i2cdetect", "-l"},
                  "i2c-1\ti2c       \tiictest-bench bit-banging adapter\tI2C adapter\n"},
           Client{"another number",
                  {"--i2c-bus", "7", "--", "i2cdetect", "-l"},
                  "i2c-7\ti2c       \tiictest-bench bit-banging adapter\tI2C adapter\n"},
           Client{"no other bus",
                  {"--", "sh", "-c", "i2cdetect -y 0 2>&1; true"},
                  "Error: Could not open file `/dev/i2c-0' or `/dev/i2c/0': No such file or "
                  "directory\n"},
       }) {
    SCOPED_TRACE(c.name);
    ExpectPrints(c);
  }
}

// What each chip's data sheet says its registers hold: the expander's pins (high at power-on,
// or as held from outside), the converter's power-on result 0x80 and then a fresh conversion,
// the clock's power-on date (day 1, month 1) and its RAM.
TEST(I2cToolsTest, GetSetDumpAndTransfer) {
  NEED("/usr/sbin/i2cget");
  std::string dump =
      "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n"
      "00: 00 00 00 00 00 01 01 00 00 00 00 00 00 00 00 00    .....??.........\n";
  for (const char* row :
       {"10", "20", "30", "40", "50", "60", "70", "80", "90", "a0", "b0", "c0", "d0", "e0", "f0"})
    dump += std::string(row) +
            ": 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00    ................\n";
  for (const Client& c : {
           Client{"expander pins", {"--", "i2cget", "-y", "1", "0x20"}, "0xff\n"},
           Client{"expander held",
                  {"--device", "pcf8574@40,pins=BE", "--", "i2cget", "-y", "1", "0x20"},
                  "0xbe\n"},
           Client{"converter", {"--", "i2cget", "-y", "1", "0x48"}, "0x80\n"},
           Client{"set, then get in another process",
                  {"--", "sh", "-c", "i2cset -y 1 0x20 0x55; i2cget -y 1 0x20"},
                  "0x55\n"},
           Client{"clock RAM read back",
                  {"--", "i2cset", "-y", "-r", "1", "0x50", "0x10", "0xab"},
                  "Value 0xab written, readback matched\n"},
           Client{"clock dump", {"--", "i2cdump", "-y", "1", "0x50"}, dump},
           Client{"converter transfer",
                  {"--device", "pcf8591@90,ain0=33", "--", "i2ctransfer", "-y", "1", "w1@0x48",
                   "0x40", "r2"},
                  "0x80 0x33\n"},
           Client{"converter output on its input",
                  {"--", "i2ctransfer", "-y", "1", "w2@0x48", "0x40", "0x66", "r2"},
                  "0x80 0x66\n"},
       }) {
    SCOPED_TRACE(c.name);
    ExpectPrints(c);
  }
}

TEST(Smbus2Test, ReadsWritesTransfersAndTheClock) {
  NEED("/usr/bin/python3");
  if (RunProcess({"/usr/bin/python3", "-c", "import smbus2"}).status != 0) {
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << "python3-smbus2 is missing";
    GTEST_SKIP() << "needs python3-smbus2";
  }
  const char* script =
      "from smbus2 import SMBus, i2c_msg\n"
      "with SMBus(1) as bus:\n"
      "    print(hex(bus.read_byte(0x20)))\n"
      "    bus.write_byte(0x20, 0x55)\n"
      "    print(hex(bus.read_byte(0x20)))\n"
      "    control, result = i2c_msg.write(0x48, [0x40, 0x66]), i2c_msg.read(0x48, 2)\n"
      "    bus.i2c_rdwr(control, result)\n"
      "    print(list(result))\n"
      "    print(bus.read_i2c_block_data(0x50, 0x04, 3))\n"
      "    try:\n"
      "        bus.read_byte(0x30)\n"
      "    except OSError as error:\n"
      "        print(error.errno)\n";
  const ProcessResult run = OnBench({"--", "/usr/bin/python3", "-c", script});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0xff\n0x55\n[128, 102]\n[0, 1, 1]\n6\n");  // ENXIO
}

// The kernel's answers, call by call, from a program of our own.
TEST(I2cDevTest, TheKernelsErrors) {
  const std::vector<std::string> calls = Words(
      "funcs slave=0x30 read=1 write=01 rdwr=w1@0x30 rdwr=w2@0x38 slave=0x38 write=01,02 read=2 "
      "slave=0x48 force=0x48 rdwr=w1@0x48,r2@0x48 slave=0x80 tenbit=1 slave=0x3ff slave=0x400 "
      "tenbit=0 rdwr-count=42 rdwr-count=43 rdwr-count=0 rdwr-null rdwr-length=8192 "
      "rdwr-length=8193 block-read=0x38,32 block-read=0x38,33 smbus=1,9,0 smbus=2,2,0 "
      "smbus=0,5,0,21 retries=0x80000000 timeout=0x80000000 unknown slave=0x38 read=8193");
  const ProcessResult run =
      OnBench(Args({{"--device", "ack@70,takes=1", "--device", "pcf8591@90,bound", "--device",
                     "pcf8574@40", "--", IICTEST_I2C_CALLS},
                    calls}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Same(run.out,
                   "funcs: 0\n  fff801f\n"
                   "slave=0x30: 0\nread=1: -1 ENXIO\nwrite=01: -1 ENXIO\n"  // an absent address
                   "rdwr=w1@0x30: -1 ENXIO\n"
                   "rdwr=w2@0x38: -1 EIO\nslave=0x38: 0\nwrite=01,02: -1 EIO\n"  // a byte refused
                   "read=2: 2\n  ff ff\n"
                   "slave=0x48: -1 EBUSY\nforce=0x48: 0\n"  // a bound address, forced
                   "rdwr=w1@0x48,r2@0x48: 2\n  80 00\n"     // the power-on result, then channel 1
                   "slave=0x80: -1 EINVAL\ntenbit=1: 0\nslave=0x3ff: 0\nslave=0x400: -1 EINVAL\n"
                   "tenbit=0: 0\n"
                   "rdwr-count=42: 42\nrdwr-count=43: -1 EINVAL\nrdwr-count=0: -1 EINVAL\n"
                   "rdwr-null: -1 EINVAL\nrdwr-length=8192: 1\nrdwr-length=8193: -1 EINVAL\n"
                   // a block read's buffer too short; a length of FF from the device
                   "block-read=0x38,32: -1 EINVAL\nblock-read=0x38,33: -1 EPROTO\n"
                   "smbus=1,9,0: -1 EINVAL\n  00 00 00 00\nsmbus=2,2,0: -1 EINVAL\n  00 00 00 00\n"
                   "smbus=0,5,0,21: -1 EINVAL\n  21 00 00 00\n"  // a block longer than 32
                   "retries=0x80000000: -1 EINVAL\ntimeout=0x80000000: -1 EINVAL\n"
                   "unknown: -1 ENOTTY\n"
                   "slave=0x38: 0\nread=8193: 8192\n  ff ff ff ff ff ff ff ff\n"));
}

// sigrok's decode of each client's trace is the messages it asked for: repeated STARTs, the
// retries of an absent address, the last byte's no-acknowledge, a STOP after every transfer.
TEST(I2cWireTest, TheWireCarriesWhatTheClientAsked) {
  if (!HaveSigrok()) GTEST_SKIP() << "needs sigrok-cli (Debian package sigrok-cli)";
  NEED("/usr/sbin/i2ctransfer");
  struct Case {
    std::vector<std::string> bench;
    std::string wire;
  };
  for (const Case& c : {
           Case{{"--device", "pcf8591@90,ain0=33", "--", "i2ctransfer", "-y", "1", "w1@0x48",
                 "0x40", "r2"},
                "S 90 A 40 A Sr 91 A 80 A 33 N P"},
           Case{{"--", "sh", "-c", "i2cset -y 1 0x20 0x55; i2cget -y 1 0x20"},
                "S 40 A 55 A P S 41 A 55 N P"},
           Case{{"--", "sh", "-c", "i2cget -y 1 0x30 2>/dev/null; true"},
                "S 61 N P S 61 N P S 61 N P S 61 N P"},
           Case{{"--", IICTEST_I2C_CALLS, "retries=1", "rdwr=w1@0x30,r1@0x20"},
                "S 60 N P S 60 N P"},
           Case{{"--", IICTEST_I2C_CALLS, "rdwr=r1@0x50,w2@0x20"},
                "S A1 A 00 N Sr 40 A 01 A 02 A P"},
       }) {
    SCOPED_TRACE(c.wire);
    const std::string trace = TempPath("client.vcd");
    const ProcessResult run = OnBench(Args({{"--trace", trace}, c.bench}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(InBenchNotation(SigrokDecode(trace)), c.wire);
    EXPECT_EQ(TargetDecode(ReadVcd(trace), "scl", "sda"), c.wire);
    std::remove(trace.c_str());
  }
}

// At the default half period of 5 us every standard-mode limit holds; at 1 us it does not.
TEST(I2cWireTest, StandardModeHoldsAtTheDefaultSpeed) {
  NEED("/usr/sbin/i2cdetect");
  const ProcessResult standard = OnBench({"--stats", "--", "i2cdetect", "-y", "1"});
  EXPECT_NE(standard.err.find("fSCL: 100.000 kHz (period 10.000 us), standard mode at most 100 "
                              "kHz\ntLOW: 5.000 us, standard mode at least 4.700 us\ntHIGH: 5.000 "
                              "us, standard mode at least 4.000 us\n"),
            std::string::npos)
      << standard.err;
  EXPECT_EQ(standard.err.find("too "), std::string::npos) << standard.err;
  // 112 addresses probed, four answering; each other one sent three times more.
  EXPECT_NE(standard.err.find("adapter transfers: 112, addresses sent again: 324\n"),
            std::string::npos)
      << standard.err;
  EXPECT_NE(standard.err.find("i2c-dev calls: I2C_SLAVE 112, I2C_FUNCS 1, I2C_SMBUS 112\n"),
            std::string::npos)
      << standard.err;
  const ProcessResult fast =
      OnBench({"--stats", "--i2c-udelay", "1", "--", "i2cdetect", "-y", "1"});
  EXPECT_NE(fast.err.find("standard mode at most 100 kHz: too fast"), std::string::npos);
}

// The bench's faults reach the adapter's clients as they reach the port's.
TEST(I2cWireTest, FaultsOfTheBenchWorkUnchanged) {
  NEED("/usr/sbin/i2cdetect");
  std::set<unsigned> every;
  for (unsigned address = 0x08; address <= 0x77; ++address) every.insert(address);
  ExpectPrints({"SDA held low",
                {"--fault", "sda-low", "--", "i2cdetect", "-y", "1"},
                DetectTable(0x08, 0x77, every)});
  ExpectPrints({"vanishing expander",
                {"--device", "pcf8574@40,vanish=1", "--", "sh", "-c",
                 "i2cget -y 1 0x20; i2cget -y 1 0x20 2>&1; true"},
                "0xff\nError: Read failed\n"});
}

}  // namespace
