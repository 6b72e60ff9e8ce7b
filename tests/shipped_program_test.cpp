// iictest-data and iictest-ctrl as they are shipped, run on the bench's world with --program:
// byte for byte they must do what the program linked into the bench does, and every access they
// make must be an in or out instruction on the two registers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/command_line.hpp"
#include "support/bench_run.hpp"
#include "support/decode.hpp"
#include "support/expected.hpp"
#include "support/run_process.hpp"
#include "support/vcd.hpp"

namespace {

const std::vector<std::string> Now{"--now", "2008-02-29 23:59:58"};
const std::string Enters(40, '\n');

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const char* Program(const std::string& sense) {
  return sense == "data" ? IICTEST_DATA : IICTEST_CTRL;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A file of this test's own, so that tests running side by side never share one.
std::string TempFile(const std::string& tag) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name)
    if (c == '/') c = '-';
  return ::testing::TempDir() + "iictest-" + std::to_string(getpid()) + "-" + name + "-" + tag +
         ".vcd";
}

ProcessResult RunWith(const std::vector<std::string>& args, const ProcessOptions& options) {
  return RunProcess(std::vector<std::string>{IICTEST_BENCH} + args, options);
}

// The line that --stats adds under --program: every access the figures count, trapped.
std::string TrapLine(const std::string& figures) {
  unsigned long long writes = 0, reads = 0;
  std::sscanf(figures.c_str(), "port writes: %llu\nport reads: %llu", &writes, &reads);
  EXPECT_GT(writes, 0u) << figures;
  return "trapped in/out instructions: " + std::to_string(writes + reads) + "\n";
}

// What the linked bench's own listener decodes, in this process, for these options.
std::string LinkedWire(const std::vector<std::string>& options, bool senseOnData,
                       const std::string& input) {
  std::vector<const char*> argv{"iictest-bench"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.error, "");
  BenchConfig config;
  static_cast<WorldConfig&>(config) = line.world;
  config.senseOnData = senseOnData;
  Bench bench(config);
  RunOnBench(bench, input);
  return bench.wire();
}

// Two long texts, compared: where they differ, a little of each is shown.
::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "they differ at byte " << at << " of " << actual.size() << " and " << expected.size()
         << ":\n  " << actual.substr(from, 80) << "\n  " << expected.substr(from, 80);
}

struct BenchCase {
  const char* name;
  std::vector<std::string> options;
  bool sigrok;  // decode with sigrok too (the long runs take it seconds)
};

void PrintTo(const BenchCase& bench, std::ostream* out) { *out << bench.name; }

class ShippedProgramTest : public ::testing::TestWithParam<BenchCase> {};

TEST_P(ShippedProgramTest, DoesWhatTheLinkedProgramDoes) {
  const std::vector<std::string> options = GetParam().options + Now;
  for (const std::string sense : {"data", "ctrl"}) {
    SCOPED_TRACE(sense);
    const std::string linkedTrace = TempFile("linked"), shippedTrace = TempFile("shipped");
    ProcessOptions input;
    input.input = Enters;
    const ProcessResult linked = RunWith(
        options + std::vector<std::string>{"--sense", sense, "--stats", "--trace", linkedTrace},
        input);
    const ProcessResult shipped =
        RunWith(std::vector<std::string>{"--program", Program(sense)} + options +
                    std::vector<std::string>{"--stats", "--trace", shippedTrace},
                input);
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(shipped.status, linked.status);
    EXPECT_TRUE(Same(shipped.out, linked.out));
    EXPECT_EQ(shipped.err, linked.err + TrapLine(linked.err));
    EXPECT_TRUE(Same(ReadFile(shippedTrace), ReadFile(linkedTrace)));

    const std::string wire = LinkedWire(options, sense == "data", Enters);
    EXPECT_TRUE(Same(TargetDecode(ReadVcd(shippedTrace), "scl", "sda"), wire));
    if (GetParam().sigrok && HaveSigrok()) {
      EXPECT_TRUE(Same(InBenchNotation(SigrokDecode(shippedTrace)), wire));
    }
    std::remove(linkedTrace.c_str());
    std::remove(shippedTrace.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Benches, ShippedProgramTest,
    ::testing::Values(BenchCase{"typical", {}, true},
                      BenchCase{"empty_bus", {"--device", "none"}, true},
                      BenchCase{"stopped_clock", {"--device", "pcf8583@A0,stopped"}, false},
                      BenchCase{"standard_port", {"--port", "spp"}, true},
                      BenchCase{"sda_held_low", {"--fault", "sda-low"}, false},
                      BenchCase{"vanishing_expander",
                                {"--device", "pcf8574@40,vanish=1", "--device", "ack@70"},
                                true},
                      BenchCase{"every_chip_address",
                                {"--device", "pcf8574@40-4E", "--device", "pcf8591@90-9E",
                                 "--device", "pcf8583@A0-A2"},
                                false}),
    [](const ::testing::TestParamInfo<BenchCase>& param) { return param.param.name; });

TEST(ShippedProgramTest, OnAStandardPortOnlyCtrlFindsTheChips) {
  const std::vector<std::string> options = std::vector<std::string>{"--port", "spp"} + Now;
  const ProcessResult data =
      RunBench(std::vector<std::string>{"--program", IICTEST_DATA} + options);
  const ProcessResult ctrl =
      RunBench(std::vector<std::string>{"--program", IICTEST_CTRL} + options);
  EXPECT_EQ(data.out, NoneFound);
  EXPECT_EQ(ctrl.out.substr(0, 4 * 32 + 2),
            Found(0x40) + Found(0x70) + Found(0x90) + Found(0xA0) + "\r\n");
}

// A console failure ends the shipped program as it ends the linked one; the trace and the
// figures still come out whole.
TEST(ShippedProgramTest, ConsoleFaultsEndItAsTheLinkedProgram) {
  struct Fault {
    const char* name;
    Input input;
    Output output;
    int status;
  };
  for (const Fault& fault : {Fault{"end of input", Input::Text, Output::Captured, 0},
                             Fault{"closed input", Input::Closed, Output::Captured, 1},
                             Fault{"full device", Input::Text, Output::DevFull, 1},
                             Fault{"closed pipe", Input::Text, Output::ClosedPipe, 1}}) {
    for (const std::string sense : {"data", "ctrl"}) {
      SCOPED_TRACE(std::string(fault.name) + " " + sense);
      ProcessOptions options;
      options.inputKind = fault.input;
      options.output = fault.output;
      const std::string linkedTrace = TempFile("linked"), shippedTrace = TempFile("shipped");
      const ProcessResult linked = RunWith(
          Now + std::vector<std::string>{"--sense", sense, "--stats", "--trace", linkedTrace},
          options);
      const ProcessResult shipped =
          RunWith(std::vector<std::string>{"--program", Program(sense)} + Now +
                      std::vector<std::string>{"--stats", "--trace", shippedTrace},
                  options);
      EXPECT_EQ(linked.status, fault.status);
      EXPECT_EQ(shipped.status, fault.status);
      EXPECT_EQ(shipped.out, linked.out);
      // The report names the program that failed.
      std::string named = linked.err;
      if (fault.status != 0) named.replace(0, named.find(':'), "iictest-" + sense);
      EXPECT_EQ(shipped.err, named + TrapLine(linked.err.substr(linked.err.find("port writes"))));
      EXPECT_TRUE(Same(ReadFile(shippedTrace), ReadFile(linkedTrace)));
      EXPECT_NO_THROW(ReadVcd(shippedTrace));
      std::remove(linkedTrace.c_str());
      std::remove(shippedTrace.c_str());
    }
  }
}

// The probe does what its input says: see support/port_probe.cpp.
ProcessResult Probe(const std::string& commands) {
  return RunBench({"--program", IICTEST_PORT_PROBE, "--device", "none", "--stats"}, commands);
}

TEST(EmulationTest, ServesByteInAndOutOnTheOpenedRegisters) {
  const ProcessResult run =
      Probe("ioperm 378 1\nioperm 37A 1\nout 37A D2\nin 37A\nin 378\nout 37A F0\nin 378\n");
  EXPECT_EQ(run.status, 0);
  // Control 0xD2 pulls pin 14 low, which bit 1 shows; forward, the data register reads its
  // latch; turned to input, the released SDA line.
  EXPECT_EQ(run.out, "ioperm 0\nioperm 0\nin 37A D2\nin 378 FF\nin 378 FF\n");
  EXPECT_EQ(run.err,
            "port writes: 2\nport reads: 3\nbus time: 0.005 ms\ntrapped in/out instructions: 5\n");
}

TEST(EmulationTest, WhatItDoesNotServeIsAFault) {
  struct Case {
    const char* commands;
    int status;
    const char* out;
    const char* says;
  };
  for (const Case& c : {
           Case{"ioperm 378 3\nin 379\n", 0, "ioperm 0\nin 379 FF\n",
                "iictest-bench: port fault: read of 0x379, outside the data and control "
                "registers\n"},
           Case{"ioperm 80 1\nout80 5A\nin80\n", 0, "ioperm 0\nin80 FF\n",
                "iictest-bench: port fault: write of 0x080, outside the data and control "
                "registers\niictest-bench: port fault: read of 0x080"},
           Case{"in 378\n", 4, "",
                "iictest_port_probe: read of port 0x378, which ioperm did not "
                "open to it\n"},
           Case{"ioperm 378 1\nin80\n", 4, "ioperm 0\n", "read of port 0x080, which ioperm"},
           Case{"ioperm 378 1\ninw 378\n", 4, "ioperm 0\n", "instruction 66 ED at 0x"},
           Case{"crash 1000\n", 4, "", "iictest_port_probe: memory fault at 0x1000\n"},
           Case{"ioperm FFFF 2\n", 0, "ioperm -1 Invalid argument\n", "port writes: 0\n"},
       }) {
    SCOPED_TRACE(c.commands);
    const ProcessResult run = Probe(c.commands);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// What the probe's "caps" prints, as fields.
unsigned long long Field(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":");
  EXPECT_NE(at, std::string::npos) << name;
  return std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
}

TEST(EmulationTest, TheProgramHasNoWayToPortPrivilege) {
  const ProcessResult run = Probe("caps\n");
  EXPECT_EQ(run.status, 0);
  constexpr unsigned long long RawIo = 1ull << 17;
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    EXPECT_EQ(Field(run.out, set) & RawIo, 0u) << set;
  if (geteuid() == 0) {  // only root may change the bounding set
    EXPECT_EQ(Field(run.out, "CapBnd") & RawIo, 0u);
  }
  EXPECT_EQ(Field(run.out, "NoNewPrivs"), 1u);
}

TEST(EmulationTest, StartedTheSameWayWithoutItTheProgramsRefuse) {
  for (const char* program : {IICTEST_DATA, IICTEST_CTRL}) {
    SCOPED_TRACE(program);
    const ProcessResult run = RunProcess({IICTEST_LAUNCH_BARE, program});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot reach the printer port at 0x378"), std::string::npos) << run.err;
  }
}

}  // namespace
