// What a new user meets in the first minutes, through the programs as a user runs them: the ²
// on a terminal, input left for the next reader, the help, a closed output, and the refusal.
#include <gtest/gtest.h>

#include <string>

#include "support/expected.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

const std::string Utf8NoneFound =
    "No I\xC2\xB2"
    "C Devices found!\r\n\r\n";

TEST(FirstRunTest, TheSuperscriptTwoIsUtf8OnlyOnAUtf8Terminal) {
  struct Case {
    Output output;
    const char* lcAll;
    const char* lang;
    bool utf8;
  };
  for (const Case& c : {
           Case{Output::Terminal, "", "C.UTF-8", true},
           Case{Output::Terminal, "", "de_DE.utf8@euro", true},
           Case{Output::Terminal, "C", "C.UTF-8", false},  // LC_ALL decides
           Case{Output::Terminal, "", "en_US.ISO-8859-1", false},
           Case{Output::Terminal, "", "", false},
           Case{Output::Captured, "", "C.UTF-8", false},  // a pipe keeps code page 437
       }) {
    SCOPED_TRACE(std::string(c.lcAll) + " " + c.lang +
                 (c.output == Output::Terminal ? " tty" : ""));
    ProcessOptions options;
    options.output = c.output;
    options.environment = {{"LC_ALL", c.lcAll}, {"LC_CTYPE", ""}, {"LANG", c.lang}};
    for (const std::vector<std::string>& program :
         {std::vector<std::string>{}, std::vector<std::string>{"--program", IICTEST_DATA}}) {
      const ProcessResult run = RunBenchWith(Args({program, {"--device", "none"}}), options);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, c.utf8 ? Utf8NoneFound : NoneFound);
    }
  }
}

// The shell reads what the bench leaves of its input: a file can step back over the 0x1A, a
// pipe can't.
TEST(FirstRunTest, AnEndOfFileByteIsLeftForTheNextReaderOfAFile) {
  for (Input input : {Input::Text, Input::Pipe}) {
    ProcessOptions options;
    options.inputKind = input;
    options.input =
        "\n\x1A"
        "after";
    const ProcessResult run = RunProcess(
        {"/bin/sh", "-c", std::string(IICTEST_BENCH) + " --device pcf8574@40 >/dev/null; cat"},
        options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, input == Input::Text ? "\x1A"
                                              "after"
                                            : "after");
  }
}

TEST(FirstRunTest, AClosedOutputIsAFailedWriteEvenWithATrace) {
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced);
    const std::string trace = TempPath("closed.vcd");
    ProcessOptions options;
    options.output = Output::Closed;
    const ProcessResult run =
        RunBenchWith(traced ? std::vector<std::string>{"--device", "none", "--trace", trace}
                            : std::vector<std::string>{"--device", "none"},
                     options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "iictest-bench: console write failed: Bad file descriptor\n");
    if (traced) {
      EXPECT_EQ(ReadFile(trace).find("IIC"), std::string::npos);
      EXPECT_NO_THROW(ReadVcd(trace));
    }
    std::remove(trace.c_str());
  }
}

TEST(FirstRunTest, AnEarlyEndStillWritesTheTraceAndTheFigures) {
  const std::string trace = TempPath("early.vcd");
  ProcessOptions options;
  options.inputKind = Input::Closed;
  const ProcessResult run =
      RunBenchWith({"--device", "pcf8574@40", "--stats", "--trace", trace}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "iictest-bench: console read failed: Bad file descriptor\n");
  // The scan with one device answering (7811 + 66 writes), and no release of the port.
  EXPECT_EQ(Figure(run.err, "port writes"), 7811u + 66 - 1);
  // The trace holds all of it: SCL rises in each of the 128 probes' 9 clocks, in the 9 of the
  // byte read from the expander and at its STOP, and at each of the 126 STARTs that follow a
  // failed probe.
  const Vcd vcd = ReadVcd(trace);
  const int scl = vcd.signal("scl");
  size_t rises = 0;
  for (size_t i = 1; i < vcd.steps.size(); ++i)
    for (const Vcd::Change& change : vcd.steps[i].changes)
      rises += change.signal == scl && change.value;
  EXPECT_EQ(rises, 128u * 9 + 9 + 1 + 126);
  std::remove(trace.c_str());
}

TEST(FirstRunTest, HelpGoesOutOrSaysWhyNot) {
  const ProcessResult help = RunBench({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, RunBench({"--help"}).out);
  for (Output output : {Output::DevFull, Output::ClosedPipe}) {
    ProcessOptions options;
    options.output = output;
    const ProcessResult run = RunBenchWith({"--help"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("iictest-bench: writing the help failed: ") +
                           (output == Output::DevFull ? "No space left on device" : "Broken pipe") +
                           "\n");
  }
  const ProcessResult version = RunBench({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "iictest-bench 1.0.0\n");
}

// On an 80-column terminal no help wraps in the middle of a word.
TEST(FirstRunTest, EveryHelpLineFitsEightyColumns) {
  for (const char* program : {IICTEST_BENCH, IICTEST_I2CDEV}) {
    SCOPED_TRACE(program);
    const std::string help = RunProcess({program, "--help"}).out;
    ASSERT_GT(help.size(), 200u);
    size_t lines = 0;
    for (size_t start = 0; start < help.size(); start = help.find('\n', start) + 1, ++lines)
      EXPECT_LE(help.find('\n', start) - start, 80u)
          << help.substr(start, help.find('\n', start) - start);
    EXPECT_GT(lines, 5u);
  }
}

// The reason for a refused ioperm decides the advice.
TEST(FirstRunTest, TheRefusalSaysWhatWouldHelp) {
  struct Case {
    std::vector<std::string> options;
    const char* says;
    const char* not_;
  };
  for (const Case& c : {
           Case{{"--fault", "no-port-io"},
                "this kernel offers programs no port I/O at all (ioperm: Function not "
                "implemented), so neither root nor a capability would help",
                "setcap"},
           Case{{"--fault", "lockdown"},
                "the kernel is locked down (integrity), and refuses port I/O even to root "
                "(ioperm: Operation not permitted)",
                "setcap"},
           Case{{"--grant", "none"},
                "direct port I/O needs root or the CAP_SYS_RAWIO capability (ioperm: Operation "
                "not permitted): run it as root, or give it the capability once with sudo "
                "setcap cap_sys_rawio+ep " IICTEST_CTRL ";",
                "locked"},
           // Where neither way can ever work, the bench can still run it.
           Case{{"--fault", "no-port-io", "--grant", "none"},
                "; neither way can work on this machine, but the program can be tried on a "
                "simulated one: iictest-bench --program " IICTEST_CTRL "\n",
                "setcap"},
       }) {
    SCOPED_TRACE(c.says);
    const ProcessResult run = RunBench(Args({{"--program", IICTEST_CTRL}, c.options}));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.not_), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
  }
}

}  // namespace
