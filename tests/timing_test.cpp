// The bus's timing against the standard-mode limits: on small wires moved at chosen times, then
// on whole runs, where the figures are those of the trace and scale with the access time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/world/bus_timing.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

// What a figure line says after its name: "tLOW: 1.000 us, standard mode ..." gives
// "1.000 us, standard mode ...".
std::string Said(const std::string& figures, const std::string& name) {
  const std::string lines = "\n" + figures, start = "\n" + name + ": ";
  const size_t at = lines.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  return lines.substr(from, lines.find('\n', from) - from);
}

// A wire whose lines move at chosen times.
struct Wire {
  void at(uint64_t ns, char line, bool level) {
    (line == 'C' ? scl : sda) = level;
    timing.lines(scl, sda, ns);
  }
  BusTiming timing;
  bool scl = true, sda = true;
};

TEST(BusTimingTest, EachParameterOnAWireOfKnownTimes) {
  Wire wire;
  wire.at(0, 'D', false);      // START
  wire.at(4000, 'C', false);   // the START held 4 us
  wire.at(4300, 'D', true);    // data 1, held 0.3 us after the fall
  wire.at(5000, 'C', true);    // low 1 us, the data set up 0.7 us
  wire.at(9000, 'C', false);   // high 4 us
  wire.at(9100, 'D', false);   // data 0, held 0.1 us
  wire.at(10000, 'C', true);   // the second clock: a period of 5 us
  wire.at(15000, 'C', false);  // high 5 us
  wire.at(16000, 'C', true);   // SCL up for the STOP
  wire.at(20000, 'D', true);   // STOP, set up 4 us
  wire.at(25000, 'D', false);  // START after 5 us of free bus
  wire.at(26000, 'C', false);  // held 1 us
  wire.at(27000, 'D', true);
  wire.at(28000, 'C', true);
  wire.at(30000, 'D', false);  // a repeated START, set up 2 us
  const std::string figures = wire.timing.figures();
  struct Case {
    const char* name;
    const char* said;
  };
  for (const Case& c : {
           Case{"fSCL", "200.000 kHz (period 5.000 us), standard mode at most 100 kHz: too fast"},
           Case{"tLOW", "1.000 us, standard mode at least 4.700 us: too short"},
           // The high times with a START or a STOP in them are no clock pulses.
           Case{"tHIGH", "4.000 us, standard mode at least 4.000 us"},
           Case{"tSU;DAT", "0.700 us, standard mode at least 0.250 us"},
           Case{"tHD;DAT", "0.100 us, standard mode at least 0.000 us"},
           Case{"tHD;STA", "1.000 us, standard mode at least 4.000 us: too short"},
           Case{"tSU;STA", "2.000 us, standard mode at least 4.700 us: too short"},
           Case{"tSU;STO", "4.000 us, standard mode at least 4.000 us"},
           Case{"tBUF", "5.000 us, standard mode at least 4.700 us"},
       }) {
    EXPECT_EQ(Said(figures, c.name), c.said) << c.name;
  }
}

TEST(BusTimingTest, WhatNeverHappenedIsNone) {
  Wire wire;
  wire.at(0, 'D', false);     // the first START has no free time before it
  wire.at(1000, 'C', false);  // and no clock pulse follows
  wire.at(3000, 'C', true);   // SCL and SDA up in one write: a STOP with no setup time
  wire.at(3000, 'D', true);
  const std::string figures = wire.timing.figures();
  EXPECT_EQ(Said(figures, "fSCL"), "none, standard mode at most 100 kHz");
  EXPECT_EQ(Said(figures, "tHIGH"), "none, standard mode at least 4.000 us");
  EXPECT_EQ(Said(figures, "tSU;STA"), "none, standard mode at least 4.700 us");
  EXPECT_EQ(Said(figures, "tBUF"), "none, standard mode at least 4.700 us");
  EXPECT_EQ(Said(figures, "tHD;STA"), "1.000 us, standard mode at least 4.000 us: too short");
  EXPECT_EQ(Said(figures, "tSU;STO"), "0.000 us, standard mode at least 4.000 us: too short");
}

std::vector<std::string> Figures() {
  return {"fSCL", "tLOW", "tHIGH", "tSU;DAT", "tHD;DAT", "tHD;STA", "tSU;STA", "tSU;STO", "tBUF"};
}

// A figure's time in ns: the period for fSCL, the value for the others; -1 for none.
long long Nanoseconds(const std::string& figures, const std::string& name) {
  std::string said = Said(figures, name);
  if (said.rfind("none", 0) == 0) return -1;
  if (name == "fSCL") said = said.substr(said.find("(period ") + 8);
  return std::llround(std::stod(said) * 1000);
}

ProcessResult Typical(unsigned accessNs, const std::vector<std::string>& more = {}) {
  return RunBench(Args({Now, {"--stats", "--access-ns", std::to_string(accessNs)}, more}));
}

// The typical run at a microsecond an access, as the README quotes it: a sent bit is six
// accesses, its SCL high for two; a read's SCL low for two between the release of SDA and
// the next rise; the STOP a START makes after a failed probe has no setup time.
TEST(BusTimingTest, AtAMicrosecondAnAccessTheTypicalRunShowsTheseFigures) {
  const ProcessResult run = Typical(1000);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err.substr(run.err.find("fSCL")),
            "fSCL: 166.667 kHz (period 6.000 us), standard mode at most 100 kHz: too fast\n"
            "tLOW: 2.000 us, standard mode at least 4.700 us: too short\n"
            "tHIGH: 2.000 us, standard mode at least 4.000 us: too short\n"
            "tSU;DAT: 1.000 us, standard mode at least 0.250 us\n"
            "tHD;DAT: 0.000 us, standard mode at least 0.000 us\n"
            "tHD;STA: 2.000 us, standard mode at least 4.000 us: too short\n"
            "tSU;STA: none, standard mode at least 4.700 us\n"
            "tSU;STO: 0.000 us, standard mode at least 4.000 us: too short\n"
            "tBUF: 4.000 us, standard mode at least 4.700 us: too short\n");
}

// Each change of the trace is stamped with the start of the access that made it, and the
// changes of one access a nanosecond apart, in the model's order. BusInit writes the control
// and the data register (at 0 and 1000 ns), the first START writes both twice more, and its
// SDA falls with the control write of 0xD2 at 6000 ns: pin 14 first, then the line. D0 follows
// with the data write at 7000 ns, and SCL falls for the first bit at 8000 ns.
TEST(BusTimingTest, TheTraceStampsEachChangeAtItsAccessesStart) {
  const std::string trace = TempPath("stamps.vcd");
  ASSERT_EQ(RunBench({"--device", "none", "--trace", trace}).status, 0);
  const Vcd vcd = ReadVcd(trace);
  std::string first;
  for (size_t i = 1; i <= 5; ++i)
    for (const Vcd::Change& change : vcd.steps[i].changes)
      first += std::to_string(vcd.steps[i].time) + " " + vcd.names[change.signal] +
               (change.value ? "+ " : "- ");
  EXPECT_EQ(first, "6000 pin14- 6001 sda- 7000 pin2- 8000 pin1- 8001 scl- ");
  std::remove(trace.c_str());
}

TEST(BusTimingTest, EveryFigureScalesWithTheAccessTime) {
  const std::string reference = Typical(1).err;
  for (unsigned accessNs : {7u, 1000u, 2350u, 20000u}) {
    SCOPED_TRACE(accessNs);
    const std::string figures = Typical(accessNs).err;
    for (const std::string& name : Figures()) {
      const long long each = Nanoseconds(reference, name);
      EXPECT_EQ(Nanoseconds(figures, name), each < 0 ? -1 : each * accessNs) << name;
    }
  }
}

// The smallest access time at which every standard-mode minimum holds, found from the figures
// at one access time and checked at it and just below: the README gives it.
TEST(BusTimingTest, TheThresholdInTheReadmeComesFromTheModel) {
  const std::string reference = Typical(1).err;
  const struct {
    const char* name;
    long long leastNs;
  } limits[] = {{"fSCL", 10000},   {"tLOW", 4700},    {"tHIGH", 4000},   {"tSU;DAT", 250},
                {"tHD;STA", 4000}, {"tSU;STA", 4700}, {"tSU;STO", 4000}, {"tBUF", 4700}};
  long long threshold = 0;
  for (const auto& limit : limits) {
    const long long each = Nanoseconds(reference, limit.name);
    if (each <= 0) continue;  // never seen, or no time at any speed
    threshold = std::max(threshold, (limit.leastNs + each - 1) / each);
  }
  EXPECT_EQ(threshold, 2350);
  // The STOP that a START makes after a failed transfer has no setup time at any speed.
  EXPECT_EQ(Nanoseconds(reference, "tSU;STO"), 0);

  auto marked = [](const std::string& figures) {
    std::vector<std::string> names;
    for (const std::string& name : Figures())
      if (Said(figures, name).find(": too ") != std::string::npos) names.push_back(name);
    return names;
  };
  EXPECT_EQ(marked(Typical(static_cast<unsigned>(threshold)).err),
            std::vector<std::string>{"tSU;STO"});
  EXPECT_GT(marked(Typical(static_cast<unsigned>(threshold - 1)).err).size(), 1u);
  EXPECT_NE(ReadFile(IICTEST_SOURCE "/README.md").find("from 2350 ns an access"),
            std::string::npos);
}

}  // namespace
