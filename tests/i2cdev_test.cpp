// iictest-i2cdev on the bench's kernel adapter: the same run as iictest-data, byte for byte,
// one I2C_RDWR a transfer, and its question, refusals and usage.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/decode.hpp"
#include "support/expected.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

// The clock's hundredths follow the bus's speed; the rest of its line does not.
std::string WithoutHundredths(const std::string& out) {
  return std::regex_replace(out, std::regex(R"(:(\d\d)\.\d\d\r\n)"), ":$1.??\r\n");
}

// The transfers a run made on the printer port: every START, repeated or not, begins one.
size_t Transfers(const std::string& wire) {
  size_t starts = 0;
  for (const std::string& event : Words(wire)) starts += event == "S" || event == "Sr";
  return starts;
}

// The devices a run's scan found.
size_t DevicesFound(const std::string& out) {
  size_t found = 0;
  for (size_t at = out.find("IIC Device found"); at != std::string::npos;
       at = out.find("IIC Device found", at + 1))
    ++found;
  return found;
}

struct BenchCase {
  const char* name;
  std::vector<std::string> options;
  // The same transfers on both buses, to be counted on the wire: SDA is free to show each
  // START, and no clock counts (its polls follow the bus's speed).
  bool countable;
};

// Both buses sample SDA as the chips leave it, so SDA held low reads alike on both: every
// address acknowledged, every byte 00.
TEST(I2cdevProgramTest, WritesWhatIictestDataWrites) {
  for (const BenchCase& bench : {
           BenchCase{"typical", {}, false},
           BenchCase{"empty bus", {"--device", "none"}, true},
           BenchCase{"stopped clock", {"--device", "pcf8583@A0,stopped"}, true},
           BenchCase{"vanishing expander",
                     {"--device", "pcf8574@40,vanish=1", "--device", "ack@70"},
                     true},
           BenchCase{"SDA held low", {"--fault", "sda-low"}, false},
           BenchCase{"every chip address",
                     {"--device", "pcf8574@40-4E", "--device", "pcf8591@90-9E", "--device",
                      "pcf8583@A0-A2"},
                     false},
       }) {
    SCOPED_TRACE(bench.name);
    const std::string trace = TempPath("data.vcd");
    const std::vector<std::string> options = Args({bench.options, Now, {"--stats"}});
    const ProcessResult data = RunBenchWith(
        Args({options, {"--trace", trace, "--program", IICTEST_DATA}}), WithInput(Enters));
    const ProcessResult i2cdev =
        RunBenchWith(Args({options, {"--", IICTEST_I2CDEV, "-y", "1"}}), WithInput(Enters));
    EXPECT_EQ(i2cdev.status, data.status);
    EXPECT_EQ(i2cdev.status, 0) << i2cdev.err;
    EXPECT_TRUE(Same(WithoutHundredths(i2cdev.out), WithoutHundredths(data.out)));
    // One I2C_RDWR for each transfer that iictest-data made; besides, an I2C_SLAVE for each
    // device found, which asks whether a driver holds it.
    EXPECT_EQ(Figure(i2cdev.err, "I2C_SLAVE"), DevicesFound(data.out));
    if (bench.countable) {
      const size_t transfers = Transfers(TargetDecode(ReadVcd(trace), "scl", "sda"));
      EXPECT_EQ(Figure(i2cdev.err, "I2C_RDWR"), transfers);
    }
    std::remove(trace.c_str());
  }
  const ProcessResult empty =
      RunBench({"--device", "none", "--stats", "--", IICTEST_I2CDEV, "-y", "1"});
  EXPECT_NE(empty.err.find("i2c-dev calls: I2C_FUNCS 1, I2C_RDWR 128\n"), std::string::npos)
      << empty.err;
}

// The clock's check that it counts polls its hundredths a thousand times at most: enough from
// 10 kHz to beyond fast mode.
TEST(I2cdevProgramTest, TheClockCountsOnSlowAndFastBuses) {
  for (const char* udelay : {"50", "5", "1"}) {
    SCOPED_TRACE(udelay);
    const ProcessResult run = RunBench(Args({{"--device", "pcf8583@A0", "--i2c-udelay", udelay},
                                             Now,
                                             {"--", IICTEST_I2CDEV, "-y", "1"}}));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Clock is working\r\nFriday 29 February 2008 23:59:58."),
              std::string::npos)
        << run.out;
  }
}

// A device a kernel driver holds is listed, as the scan saw it, but never written to.
TEST(I2cdevProgramTest, ADeviceAKernelDriverHoldsIsNotTested) {
  const std::string trace = TempPath("bound.vcd");
  const ProcessResult run = RunBench({"--device", "pcf8591@90,bound", "--device", "ack@70,bound",
                                      "--trace", trace, "--", IICTEST_I2CDEV, "-y", "1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Found(0x70) + Found(0x90) + "\r\n" +
                         "Device at address 70 is held by the kernel driver dummy, so it is not "
                         "tested\r\n\r\n"
                         "Device at address 90 is held by the kernel driver pcf8591, so it is not "
                         "tested\r\n\r\n");
  const std::string wire = TargetDecode(ReadVcd(trace), "scl", "sda");
  EXPECT_EQ(wire.find(" 90 "), std::string::npos) << wire;
  EXPECT_NE(wire.find(" 91 A "), std::string::npos) << wire;
  std::remove(trace.c_str());
}

// One line, status 3, and no transfer made but the one that failed.
TEST(I2cdevProgramTest, RefusalsSayWhatWouldHelp) {
  struct Case {
    std::vector<std::string> bench;
    std::string bus, says;
  };
  const std::string listed = "; the kernel has this I2C bus: 1 (iictest-bench bit-banging adapter)";
  for (const Case& c : {
           Case{{}, "7", "cannot open /dev/i2c-7 (No such file or directory)" + listed},
           Case{{}, "/dev/i2c-7", "cannot open /dev/i2c-7 (No such file or directory)" + listed},
           Case{{}, "an adapter", "no I2C bus is named 'an adapter'" + listed},
           Case{{"--fault", "i2c-dev-unloaded"},
                "1",
                "cannot open /dev/i2c-1 (No such file or directory); the kernel has no I2C bus for "
                "programs: sudo modprobe i2c-dev would help, where the adapter's own driver is "
                "loaded"},
           Case{{"--fault", "i2c-denied"},
                "1",
                "cannot open /dev/i2c/1 (Permission denied): the I2C buses belong to the group "
                "i2c; sudo adduser $USER i2c, then log in again"},
           Case{{"--fault", "smbus-only"},
                "1",
                "the adapter of /dev/i2c/1 (iictest-bench bit-banging adapter) offers only SMBus "
                "commands, not the plain I2C transfers these tests make, so it cannot run them"},
           Case{{"--fault", "i2c-timeout"},
                "1",
                "a bus error on /dev/i2c/1 at address 00 (Connection timed out), which is no "
                "missing acknowledge: the bus itself failed, so the run ends here"},
       }) {
    SCOPED_TRACE(c.says);
    const ProcessResult run =
        RunBench(Args({c.bench, {"--stats", "--", IICTEST_I2CDEV, "-y", c.bus}}));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "iictest-i2cdev: " + c.says + "\n");
    EXPECT_LE(Figure(run.err, "I2C_RDWR"), 1u);
  }
  // By its adapter's name, and by its path, the bus is found.
  for (const char* bus : {"iictest-bench bit-banging adapter", "/dev/i2c-1"}) {
    const ProcessResult run = RunBench({"--device", "none", "--", IICTEST_I2CDEV, "-y", bus});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, NoneFound);
  }
}

// Asked before probing, on standard error: a line that begins with y, or an empty one, goes
// on; n, or the end of input, probes nothing.
TEST(I2cdevProgramTest, AsksBeforeProbing) {
  const std::string question =
      "iictest-i2cdev will probe every address of /dev/i2c/1 (iictest-bench bit-banging adapter) "
      "and test each chip it knows; a read can upset some chips.\nContinue? [Y/n] ";
  struct Case {
    std::string input;
    int status;
  };
  for (const Case& c : {Case{"\n", 0}, Case{"yes\n", 0}, Case{"n\n", 5}, Case{"No\n", 5},
                        Case{"", 5}, Case{"y", 5}}) {
    SCOPED_TRACE(c.input);
    const ProcessResult run = RunBench({"--device", "none", "--", IICTEST_I2CDEV, "1"}, c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.status == 0 ? NoneFound : "");
    EXPECT_EQ(run.err, c.status == 0 ? question
                                     : question +
                                           "iictest-i2cdev: not confirmed, so nothing was "
                                           "probed\n");
  }
  const ProcessResult yes = RunBench({"--device", "none", "--", IICTEST_I2CDEV, "-y", "1"});
  EXPECT_EQ(yes.err, "");
}

TEST(I2cdevProgramTest, UsageVersionAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  for (const Case& c : {
           Case{{}, 2, "", "iictest-i2cdev: which BUS? (see iictest-i2cdev --help)\n"},
           Case{{"-x", "1"},
                2,
                "",
                "iictest-i2cdev: unknown option -x (see iictest-i2cdev --help)\n"},
           Case{{"1", "2"},
                2,
                "",
                "iictest-i2cdev: one BUS only, not also 2 (see iictest-i2cdev --help)\n"},
           Case{{"--version"}, 0, "iictest-i2cdev 1.0.0\n", ""},
       }) {
    SCOPED_TRACE(c.err);
    const ProcessResult run = RunProcess(Args({{IICTEST_I2CDEV}, c.args}));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  const ProcessResult help = RunProcess({IICTEST_I2CDEV, "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, RunProcess({IICTEST_I2CDEV, "--help"}).out);
  EXPECT_EQ(help.out.rfind("Usage: iictest-i2cdev [-y] BUS\n", 0), 0u);
}

}  // namespace
