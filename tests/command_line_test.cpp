// iictest-bench as a user runs it: its options, its usage errors, and console failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.hpp"

namespace {

// With no options the bench puts devices of its own choosing on the bus. Only the scan's report is
// compared here; the device tests that follow it in the output are left open, so a change to their
// text does not break this test.
TEST(CommandLineTest, TypicalBenchByDefault) {
  const ProcessResult run = RunBench({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // A found line is 30 characters plus CR LF, 32 in all, so four devices fill the first 128
  // characters.
  EXPECT_EQ(run.out.substr(0, 4 * 32),
            "IIC Device found at address 40\r\nIIC Device found at address 70\r\n"
            "IIC Device found at address 90\r\nIIC Device found at address A0\r\n");
}

// Addresses are hex with or without 0x and in either case. A range takes both its ends and steps
// by two, since odd addresses are refused: f8-FC stands for F8, FA and FC. The scan is expected to
// find the same devices with the spp port and ctrl sensing selected.
TEST(CommandLineTest, DevicesRangesAndHexForms) {
  const ProcessResult run = RunBench(
      {"--device", "ack@0x00", "--device", "ack@f8-FC", "--port", "spp", "--sense", "ctrl"});
  EXPECT_EQ(run.status, 0);
  // The two characters beyond the four lines are the CR LF of the blank line that closes the scan.
  // They prove that no fifth device was reported.
  EXPECT_EQ(run.out.substr(0, 4 * 32 + 2),
            "IIC Device found at address 00\r\nIIC Device found at address F8\r\n"
            "IIC Device found at address FA\r\nIIC Device found at address FC\r\n\r\n");
}

TEST(CommandLineTest, EmptyBus) {
  const ProcessResult run = RunBench({"--device", "none"});
  EXPECT_EQ(run.status, 0);
  // The literal is split after \xFD because a hex escape takes in every hex digit that follows it;
  // joined up, the C would be read as part of the escape. The whole output is compared, so an
  // empty bus must start no device test either.
  EXPECT_EQ(run.out,
            "No I\xFD"
            "C Devices found!\r\n\r\n");
}

// Help that was asked for is a result, not an error: it goes to standard output with status 0, and
// standard error stays empty.
TEST(CommandLineTest, HelpGoesToStandardOutput) {
  const ProcessResult run = RunBench({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("--device KIND@ADDR"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

// Each case is one command line that must be refused before the bench prints anything to standard
// output. To cover a new option or setting, add a row with its arguments and the part of the
// message that matters.
TEST(CommandLineTest, UsageErrorsAreOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    // A fragment that may stand anywhere in standard error, so the wording around it can change
    // without touching the table.
    const char* says;
  };
  // Ranges are checked address by address: ack@3E-42 covers 3E, 40 and 42, and so collides with
  // ack@40. Numbers just past a limit (20001, 1024, 101) stand beside some far too long for a
  // machine integer, which must also end in a message and not wrap into range.
  for (const Case& c : {
           Case{{"--frobnicate"}, "unknown option '--frobnicate'"},
           Case{{"--device"}, "--device needs a value"},
           Case{{"--device", "eeprom@50"}, "unknown device kind 'eeprom'"},
           Case{{"--device", "ack"}, "is not KIND@ADDR"},
           Case{{"--device", "ack@41"}, "is odd"},
           Case{{"--device", "ack@100"}, "out of range"},
           Case{{"--device", "ack@0x"}, "is not a hex address"},
           Case{{"--device", "ack@4G"}, "is not a hex address"},
           Case{{"--device", "ack@50-40"}, "runs backwards"},
           Case{{"--device", "ack@40", "--device", "ack@3E-42"}, "two devices at address 40"},
           Case{{"--device", "ack@40,colour=red"}, "unknown setting 'colour=red'"},
           Case{{"--device", "ack@40,vanish=-1"}, "needs a whole number"},
           Case{{"--device", "pcf8574@50"}, "pcf8574 sits only at 40 to 4E, not at 50"},
           Case{{"--device", "pcf8574@3E-40"}, "pcf8574 sits only at 40 to 4E"},
           Case{{"--device", "pcf8574@40,pins=1FF"},
                "'pins=1FF' is too large: a byte runs from 00 to FF"},
           Case{{"--device", "ack@40,pins=00"}, "unknown setting 'pins=00' for ack"},
           Case{{"--device", "pcf8591@8E"}, "pcf8591 sits only at 90 to 9E, not at 8E"},
           Case{{"--device", "pcf8591@90,ain0=x"}, "needs a hex byte"},
           Case{{"--device", "pcf8583@A4"}, "pcf8583 sits only at A0 to A2, not at A4"},
           Case{{"--device", "pcf8583@A0,stopped=1"}, "unknown setting 'stopped=1'"},
           Case{{"--device", "pcf8574@40,stopped"}, "unknown setting 'stopped' for pcf8574"},
           Case{{"--now"}, "--now needs a value"},
           Case{{"--port", "ecp"}, "--port takes bidir or spp"},
           Case{{"--sense", "status"}, "--sense takes data or ctrl"},
           Case{{"--program", "/bin/true", "--sense", "data"},
                "--sense does not go with a program to run"},
           Case{{"--sense", "data", "--", "/bin/true"}, "--sense does not go with a program"},
           Case{{"--port", "spp", "--port", "bidir"}, "--port given twice"},
           Case{{"--sense", "ctrl", "--sense", "ctrl"}, "--sense given twice"},
           Case{{"--now", "2008-02-29 23:59:58", "--now", "2008-02-29 23:59:58"},
                "--now given twice"},
           Case{{"--trace", "a.vcd", "--trace", "b.vcd"}, "--trace given twice"},
           Case{{"--access-ns", "10", "--access-ns", "20"}, "--access-ns given twice"},
           Case{{"--fault", "sda-low", "--fault", "sda-low"}, "--fault 'sda-low' given twice"},
           Case{{"--device", "pcf8574@40,pins=00,pins=FF"}, "setting 'pins' given twice"},
           Case{{"--device", "ack@40,vanish=1,vanish=2"}, "setting 'vanish' given twice"},
           Case{{"--device", "ack@40,"}, "an empty setting in 'ack@40,'"},
           Case{{"--device", "ack@40,,vanish=1"}, "an empty setting"},
           Case{{"--trace", ""}, "--trace needs the name of a file"},
           Case{{"--device", "none", "--device", "ack@40"}, "--device none is an empty bus"},
           Case{{"--device", "ack@40", "--device", "none"}, "--device none is an empty bus"},
           Case{{"--access-ns", "20001"}, "'20001' is too large"},
           Case{{"--access-ns", "99999999999999999999999"}, "is too large"},
           Case{{"--access-ns", "0"}, "from 1 to 20000, not '0'"},
           Case{{"--device", "ack@123456789012345678901234"}, "is out of range"},
           Case{{"--device", "ack@40,vanish=99999999999"}, "'vanish=99999999999' is too large"},
           Case{{"--port", "spp\n"}, "--port takes bidir or spp, not 'spp\\n'"},
           Case{{"--device", "ack@4\r0"}, "'4\\r0' in 'ack@4\\r0' is not a hex address"},
           Case{{"--grant", "ppdev"}, "--grant goes with a program to run"},
           Case{{"--i2c-bus", "0"}, "--i2c-bus goes with a program to run"},
           Case{{"--i2c-udelay", "5"}, "--i2c-udelay goes with a program to run"},
           Case{{"--fault", "lockdown"}, "--fault lockdown goes with a program to run"},
           Case{{"--program", "/bin/true", "--grant", "none", "--fault", "ppdev-held"},
                "--fault ppdev-held does not go with --grant none"},
           Case{{"--i2c-bus", "1024", "--", "/bin/true"},
                "--i2c-bus takes a whole number from 0 to 1023, not '1024'"},
           Case{{"--i2c-udelay", "0", "--", "/bin/true"},
                "--i2c-udelay takes a whole number of us from 1 to 100, not '0'"},
           Case{{"--i2c-udelay", "101", "--", "/bin/true"}, "from 1 to 100, not '101'"},
           Case{{"--"}, "-- needs the PROGRAM to run after it"},
           Case{{"--", ""}, "-- needs the PROGRAM to run after it"},
           Case{{"--program", "/bin/true", "--", "/bin/true"}, "both name a program"},
           Case{{"--device", "pcf8591@90,bound=1"}, "unknown setting 'bound=1'"},
           Case{{"--device", "pcf8591@90,bound,bound"}, "setting 'bound' given twice"},
           Case{{"--port", "sp\xC2\x85p"}, "not 'sp\\xC2\\x85p'"},
           Case{{"--fault", "smoke"}, "--fault takes sda-low, lockdown"},
           Case{{"--program", ""}, "--program needs the path of a program"},
           Case{{"--program", "/nonexistent/iictest-data"},
                "cannot run '/nonexistent/iictest-data': No such file or directory"},
           Case{{"--", "iictest-no-such-program"},
                "cannot run 'iictest-no-such-program': not found on PATH"},
       }) {
    // The expected fragment names the failing case, as the arguments alone can be hard to tell
    // apart.
    SCOPED_TRACE(c.says);
    const ProcessResult run = RunBench(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // The first line feed must be the last character, so the message is exactly one line. This is
    // why control characters in an argument have to be shown escaped: the raw line feed of "spp\n"
    // would split the message. Empty standard error would pass here, as both sides come to npos,
    // but the check before it rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// A full device fails the write with ENOSPC, a pipe without a reader with EPIPE. The second also
// raises SIGPIPE, whose default action kills the process, so status 1 and a message show that the
// bench outlives the signal and reports the error itself.
TEST(CommandLineTest, FailedConsoleWriteEndsTheRunWithStatusOne) {
  for (Output output : {Output::DevFull, Output::ClosedPipe}) {
    ProcessOptions options;
    options.output = output;
    const ProcessResult run = RunProcess({IICTEST_BENCH, "--device", "none"}, options);
    EXPECT_EQ(run.status, 1);
    const char* reason = output == Output::DevFull ? "No space left on device" : "Broken pipe";
    EXPECT_EQ(run.err, std::string("iictest-bench: console write failed: ") + reason + "\n");
  }
}

}  // namespace

namespace {

// The input is empty but open, so each wait for Enter meets the end of input and returns at once.
// Both device tests then run to their end with status 0.
TEST(CommandLineTest, EndOfInputBeforeThePromptsRunsStraightThrough) {
  const ProcessResult run = RunBench({"--device", "pcf8574@40", "--device", "pcf8591@90"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "IIC Device found at address 40\r\nIIC Device found at address 90\r\n\r\n"
            "Testing PCF8574 8-bit I/O expander at 40\r\n\r\nP4 (Pin 9) should be low\r\n"
            "P4 (Pin 9) should be High\r\nPull a pin low before continuing\r\n\r\n"
            "Testing PCF8591 8-bit A/D and D/A Converter at 90\r\n\r\n"
            "Aout (Pin 15) should be 2.0 Volts\r\nAin0 (Pin 1) is 2.00 Volts\r\n");
}

// Unlike an empty input, a closed one makes the read itself fail. Input is first read at a prompt,
// so the scan and the start of the expander's test still come out. The status is 1, as for a
// failed write, and not the 2 of a usage error.
TEST(CommandLineTest, ClosedInputEndsTheRunAtTheFirstPrompt) {
  ProcessOptions options;
  options.inputKind = Input::Closed;
  const ProcessResult run =
      RunProcess({IICTEST_BENCH, "--device", "pcf8574@40", "--device", "ack@70"}, options);
  EXPECT_EQ(run.status, 1);
  // The output stops at the prompt where the read failed. The device at 70 is there to show that
  // the run ends, and does not go on to the next device.
  EXPECT_EQ(run.out,
            "IIC Device found at address 40\r\nIIC Device found at address 70\r\n\r\n"
            "Testing PCF8574 8-bit I/O expander at 40\r\n\r\nP4 (Pin 9) should be low\r\n");
  EXPECT_EQ(run.err, "iictest-bench: console read failed: Bad file descriptor\n");
}

}  // namespace
