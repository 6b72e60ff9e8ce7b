// iictest-data and iictest-ctrl as they are shipped, run on the bench's world with --program:
// byte for byte they must do what the program linked into the bench does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/command_line.hpp"
#include "support/bench_run.hpp"
#include "support/decode.hpp"
#include "support/expected.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

// What the linked bench's own listener decodes, in this process, for these options.
std::string LinkedWire(const std::vector<std::string>& options, bool senseOnData,
                       const std::string& input) {
  // The pointers borrow the characters of options, which outlives this call; element 0 only fills
  // the program name's place.
  std::vector<const char*> argv{"iictest-bench"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.error, "");
  BenchConfig config;
  // Assigning through the base reference replaces just the WorldConfig part of config. The sense
  // source is set afterwards from the parameter, because the options passed in carry no --sense.
  static_cast<WorldConfig&>(config) = line.world;
  config.senseOnData = senseOnData;
  Bench bench(config);
  RunOnBench(bench, input);
  return bench.wire();
}

// One world that both programs are run in. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct BenchCase {
  const char* name;
  std::vector<std::string> options;
  bool sigrok;  // decode with sigrok too (the long runs take it seconds)
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const BenchCase& bench, std::ostream* out) { *out << bench.name; }

class ShippedProgramTest : public ::testing::TestWithParam<BenchCase> {};

TEST_P(ShippedProgramTest, DoesWhatTheLinkedProgramDoes) {
  // The linked run, the shipped run and the in-process run all take this same list; a difference
  // between them would make the byte comparisons meaningless.
  const std::vector<std::string> options = Args({GetParam().options, Now});
  for (const std::string sense : {"data", "ctrl"}) {
    SCOPED_TRACE(sense);
    const std::string linkedTrace = TempPath("linked.vcd"), shippedTrace = TempPath("shipped.vcd");
    // The linked program is told its sense source by an option. For the shipped one the choice of
    // program settles it, so no --sense goes with --program.
    const ProcessResult linked = RunBenchWith(
        Args({options, {"--sense", sense, "--stats", "--trace", linkedTrace}}), WithInput(Enters));
    const ProcessResult shipped = RunBenchWith(
        Args({{"--program", Shipped(sense)}, options, {"--stats", "--trace", shippedTrace}}),
        WithInput(Enters));
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(shipped.status, linked.status);
    EXPECT_TRUE(Same(shipped.out, linked.out));
    // The shipped run may add to standard error only what TrapLine derives from the linked run's
    // text; everything before that must match exactly.
    EXPECT_EQ(shipped.err, linked.err + TrapLine(linked.err));
    EXPECT_TRUE(Same(ReadFile(shippedTrace), ReadFile(linkedTrace)));

    const std::string wire = LinkedWire(options, sense == "data", Enters);
    // Two equal traces could still share a mistake, so the shipped trace is also decoded and held
    // against what the listener logged in this process.
    EXPECT_TRUE(Same(TargetDecode(ReadVcd(shippedTrace), "scl", "sda"), wire));
    // The flag is tested first, so a missing sigrok-cli can fail a CI run only in a case that asks
    // for it.
    if (GetParam().sigrok && HaveSigrok()) {
      EXPECT_TRUE(Same(InBenchNotation(SigrokDecode(shippedTrace)), wire));
    }
    // A failed EXPECT does not return, so the traces are removed after a mismatch too, and the
    // next sense source starts with fresh files.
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
  const std::vector<std::string> options = Args({{"--port", "spp"}, Now});
  const ProcessResult data = RunBench(Args({{"--program", IICTEST_DATA}, options}));
  const ProcessResult ctrl = RunBench(Args({{"--program", IICTEST_CTRL}, options}));
  EXPECT_EQ(data.out, NoneFound);
  // A Found line is 32 characters: 28 of text, 2 hex digits, CR and LF. Four of them and the blank
  // line make 130; the test reports that follow are not compared here.
  EXPECT_EQ(ctrl.out.substr(0, 4 * 32 + 2),
            Found(0x40) + Found(0x70) + Found(0x90) + Found(0xA0) + "\r\n");
}

// A console failure ends the shipped program as it ends the linked one; the trace and the
// figures still come out whole.
TEST(ShippedProgramTest, ConsoleFaultsEndItAsTheLinkedProgram) {
  // The status is the exit status expected of both programs under this fault.
  struct Fault {
    const char* name;
    Input input;
    Output output;
    int status;
  };
  // The input text stays empty in every row, so Input::Text means end of input at the first read,
  // which by itself is a normal end with status 0.
  for (const Fault& fault : {Fault{"end of input", Input::Text, Output::Captured, 0},
                             Fault{"closed input", Input::Closed, Output::Captured, 1},
                             Fault{"full device", Input::Text, Output::DevFull, 1},
                             Fault{"closed pipe", Input::Text, Output::ClosedPipe, 1}}) {
    for (const std::string sense : {"data", "ctrl"}) {
      SCOPED_TRACE(std::string(fault.name) + " " + sense);
      ProcessOptions options;
      options.inputKind = fault.input;
      options.output = fault.output;
      const std::string linkedTrace = TempPath("linked.vcd"),
                        shippedTrace = TempPath("shipped.vcd");
      const ProcessResult linked =
          RunBenchWith(Args({Now, {"--sense", sense, "--stats", "--trace", linkedTrace}}), options);
      const ProcessResult shipped = RunBenchWith(
          Args({{"--program", Shipped(sense)}, Now, {"--stats", "--trace", shippedTrace}}),
          options);
      EXPECT_EQ(linked.status, fault.status);
      EXPECT_EQ(shipped.status, fault.status);
      // With the full device and the closed pipe nothing reaches the capture, so both sides are
      // empty there and the status and standard error carry the check.
      EXPECT_EQ(shipped.out, linked.out);
      // The report names the program that failed.
      std::string named = linked.err;
      // What stands before the first colon is the program's name: for the sense source data it
      // becomes iictest-data, and the rest must match unchanged. A run that ends with 0 keeps its
      // text as it is.
      if (fault.status != 0) named.replace(0, named.find(':'), "iictest-" + sense);
      // TrapLine gets the text from the figures onward, without the failure report ahead of them.
      // If the figures are missing, find returns npos and substr throws, which fails the test.
      EXPECT_EQ(shipped.err, named + TrapLine(linked.err.substr(linked.err.find("port writes"))));
      EXPECT_TRUE(Same(ReadFile(shippedTrace), ReadFile(linkedTrace)));
      // Equality alone would accept two traces cut off at the same place; parsing one shows that
      // it is still well formed.
      EXPECT_NO_THROW(ReadVcd(shippedTrace));
      std::remove(linkedTrace.c_str());
      std::remove(shippedTrace.c_str());
    }
  }
}

}  // namespace
