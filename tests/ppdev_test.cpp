// The way through the kernel's printer-port device: the bench's model of the ppdev driver, and
// iictest-data on it where direct access is refused.
#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/emulation/ppdev_driver.hpp"
#include "bench/world/i2c_bus.hpp"
#include "bench/world/printer_port.hpp"
#include "support/decode.hpp"
#include "support/expected.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

constexpr uint16_t Data = PrinterPort::Base, Control = PrinterPort::Base + 2;

struct Driver {
  explicit Driver(PortKind kind = PortKind::Bidirectional)
      : port(kind, bus), ppdev(port, kind == PortKind::Bidirectional, false) {}

  int call(unsigned long request, unsigned char value = 0) {
    byte = value;
    return ppdev.ioctl(request, &byte);
  }
  int turn(int in) { return ppdev.ioctl(PPDATADIR, &in); }

  I2cBus bus;
  PrinterPort port;
  PpdevDriver ppdev;
  unsigned char byte = 0;
};

TEST(PpdevDriverTest, RegistersOnlyOnceClaimedAndTheClaimRestoresControl) {
  Driver driver;
  driver.port.out(Data, 0x5A);
  unsigned modes = 0;
  EXPECT_EQ(driver.ppdev.ioctl(PPGETMODES, &modes), 0);  // needs no claim
  EXPECT_EQ(modes, unsigned{PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_SAFEININT});
  for (unsigned long request :
       std::vector<unsigned long>{PPWDATA, PPRDATA, PPWCONTROL, PPRCONTROL, PPRELEASE}) {
    errno = 0;
    EXPECT_EQ(driver.call(request), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  const uint64_t before = driver.port.writes();
  ASSERT_EQ(driver.ppdev.ioctl(PPCLAIM, nullptr), 0);
  EXPECT_EQ(driver.port.control(), 0x0C);        // the driver's first state; no interrupt line
  EXPECT_EQ(driver.port.latch(), 0x5A);          // the data register is never restored
  EXPECT_EQ(driver.port.writes() - before, 2u);  // the state restored, the interrupt enabled
  EXPECT_EQ(driver.ppdev.ioctl(PPCLAIM, nullptr), -1);  // a second claim

  // What the copy holds at release is what the next claim restores.
  driver.call(PPWCONTROL, 0x03);
  EXPECT_EQ(driver.ppdev.ioctl(PPRELEASE, nullptr), 0);
  driver.port.out(Control, 0xC4);
  ASSERT_EQ(driver.ppdev.ioctl(PPCLAIM, nullptr), 0);
  EXPECT_EQ(driver.port.control(), 0x03);
}

TEST(PpdevDriverTest, ControlIsTheDriversCopyAndTheDirectionOnlyPpdatadir) {
  Driver driver;
  ASSERT_EQ(driver.ppdev.ioctl(PPCLAIM, nullptr), 0);
  // Bits 4, 6 and 7 stay the copy's, bit 5 is no direction here: 0xD3 writes only 0x03.
  driver.call(PPWCONTROL, 0xD3);
  EXPECT_EQ(driver.port.control(), 0x03);
  // The pins say SDA is low (something holds it); the copy says what was written.
  driver.call(PPWCONTROL, 0x00);
  driver.bus.holdSdaLow(true);
  EXPECT_EQ(driver.port.in(Control)&0x02, 0x02);
  driver.call(PPRCONTROL);
  EXPECT_EQ(driver.byte, 0x00);
  // Turned in, the data register reads the pins.
  driver.call(PPWDATA, 0xFF);
  EXPECT_EQ(driver.turn(1), 0);
  EXPECT_EQ(driver.port.control(), 0x20);
  driver.call(PPRDATA);
  EXPECT_EQ(driver.byte, 0xFE);
  driver.turn(0);
  EXPECT_EQ(driver.port.control(), 0x00);
  EXPECT_TRUE(driver.port.faults().empty());
}

TEST(PpdevDriverTest, BitFiveThroughPpwcontrolIsAFaultThatSticks) {
  Driver driver;
  ASSERT_EQ(driver.ppdev.ioctl(PPCLAIM, nullptr), 0);
  driver.call(PPWCONTROL, 0x21);
  driver.call(PPWCONTROL, 0x01);
  EXPECT_EQ(driver.port.control(), 0x21);  // still reversed
  ASSERT_EQ(driver.port.faults().size(), 1u);
  EXPECT_NE(driver.port.faults()[0].find("use data_reverse for this!"), std::string::npos);
}

TEST(PpdevDriverTest, AStandardPortCannotTurnItsDataLines) {
  Driver driver(PortKind::Standard);
  unsigned modes = 0;
  driver.ppdev.ioctl(PPGETMODES, &modes);
  EXPECT_EQ(modes & PARPORT_MODE_TRISTATE, 0u);
  ASSERT_EQ(driver.ppdev.ioctl(PPCLAIM, nullptr), 0);
  EXPECT_EQ(driver.turn(1), 0);  // silently
  EXPECT_EQ(driver.port.control() & 0x20, 0);
}

// Turns of the data lines in a trace: the changes of data_input after time 0.
size_t DirectionTurns(const Vcd& vcd) {
  const int dataInput = vcd.signal("data_input");
  size_t turns = 0;
  for (size_t i = 1; i < vcd.steps.size(); ++i)
    for (const Vcd::Change& change : vcd.steps[i].changes) turns += change.signal == dataInput;
  return turns;
}

struct BenchOptions {
  const char* name;
  std::vector<std::string> options;
};

// Benches whose runs don't depend on the time the bus takes: no clock that counts.
TEST(PpdevProgramTest, PutsOnTheWireWhatDirectAccessPuts) {
  for (const BenchOptions& bench :
       {BenchOptions{"empty bus", {"--device", "none"}},
        BenchOptions{"every kind, the clock stopped",
                     {"--device", "pcf8574@40,pins=BE", "--device", "ack@70", "--device",
                      "pcf8591@90", "--device", "pcf8583@A0,stopped"}},
        BenchOptions{"SDA held low", {"--fault", "sda-low"}}}) {
    SCOPED_TRACE(bench.name);
    const std::string directTrace = TempPath("direct.vcd"), ppdevTrace = TempPath("ppdev.vcd");
    const std::vector<std::string> program =
        Args({{"--program", IICTEST_DATA}, bench.options, Now});
    const ProcessResult direct =
        RunBenchWith(Args({program, {"--stats", "--trace", directTrace}}), WithInput(Enters));
    const ProcessResult ppdev = RunBenchWith(
        Args({program, {"--grant", "ppdev", "--stats", "--trace", ppdevTrace}}), WithInput(Enters));
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(ppdev.status, 0) << ppdev.err;
    EXPECT_TRUE(Same(ppdev.out, direct.out));
    const Vcd directVcd = ReadVcd(directTrace), ppdevVcd = ReadVcd(ppdevTrace);
    EXPECT_TRUE(Same(TargetDecode(ppdevVcd, "scl", "sda"), TargetDecode(directVcd, "scl", "sda")));

    // Each PortOut and PortIn is one ioctl, but a control write that turns the data lines,
    // which takes a PPDATADIR too; and each of those is a register access of its own.
    const auto writes = Figure(direct.err, "port writes"), reads = Figure(direct.err, "port reads");
    const auto turns = Figure(ppdev.err, "PPDATADIR");
    EXPECT_EQ(Figure(ppdev.err, "PPWDATA") + Figure(ppdev.err, "PPWCONTROL"), writes);
    EXPECT_EQ(Figure(ppdev.err, "PPRDATA"), reads);
    EXPECT_EQ(turns, DirectionTurns(directVcd));
    EXPECT_EQ(Figure(ppdev.err, "port writes"), writes + turns + 2);  // and the claim's two
    EXPECT_EQ(Figure(ppdev.err, "port reads"), reads);
    EXPECT_NE(ppdev.err.find("PPCLAIM 1, "), std::string::npos) << ppdev.err;
    EXPECT_NE(ppdev.err.find(", PPRELEASE 1\nppdev device: opened 1, closed 1\n"),
              std::string::npos)
        << ppdev.err;
    EXPECT_EQ(ppdev.err.find("port fault"), std::string::npos) << ppdev.err;
    std::remove(directTrace.c_str());
    std::remove(ppdevTrace.c_str());
  }
}

TEST(PpdevProgramTest, TheTypicalRunIsTheSame) {
  const std::string trace = TempPath("ppdev.vcd");
  const ProcessResult direct = RunBench(Args({{"--program", IICTEST_DATA}, Now}), Enters);
  const ProcessResult ppdev = RunBench(
      Args({{"--program", IICTEST_DATA, "--grant", "ppdev", "--trace", trace}, Now}), Enters);
  EXPECT_EQ(ppdev.status, 0);
  EXPECT_EQ(ppdev.out, direct.out);
  EXPECT_EQ(ppdev.err, "");
  // The clock polls as often as its hundredths take: the wire itself, as sigrok reads it.
  if (HaveSigrok()) {
    EXPECT_TRUE(
        Same(InBenchNotation(SigrokDecode(trace)), TargetDecode(ReadVcd(trace), "scl", "sda")));
  }
  std::remove(trace.c_str());
}

TEST(PpdevProgramTest, UnderLockdownIctestDataGoesThroughPpdev) {
  const ProcessResult direct = RunBench(Args({{"--program", IICTEST_DATA}, Now}), Enters);
  const ProcessResult locked =
      RunBench(Args({{"--program", IICTEST_DATA, "--fault", "lockdown", "--stats"}, Now}), Enters);
  EXPECT_EQ(locked.status, 0);
  EXPECT_EQ(locked.out, direct.out);
  EXPECT_NE(locked.err.find("trapped in/out instructions: 0\ncapabilities at the first port "
                            "access: none\nppdev ioctls:"),
            std::string::npos)
      << locked.err;
}

// Refusals are one line, status 3, and touch nothing.
TEST(PpdevProgramTest, RefusalsSayWhatWouldHelp) {
  struct Case {
    const char* program;
    std::vector<std::string> options;
    const char* says;
    bool opened;  // it got as far as opening /dev/parport0
  };
  for (const Case& c : {
           Case{IICTEST_DATA,
                {"--grant", "none"},
                "this kernel has no parallel-port support loaded (no /proc/sys/dev/parport), so "
                "no /dev/parport0 either: sudo modprobe parport_pc ppdev",
                false},
           Case{IICTEST_DATA,
                {"--grant", "ppdev", "--fault", "no-parport"},
                "the kernel's printer ports are at 0x278, none at 0x378 (is that port enabled in "
                "the firmware setup?)",
                false},
           Case{IICTEST_DATA,
                {"--grant", "ppdev", "--fault", "ppdev-unloaded"},
                "/dev/parport0 is not there: the kernel's ppdev module is not loaded (sudo "
                "modprobe ppdev)",
                false},
           Case{IICTEST_DATA,
                {"--grant", "ppdev", "--fault", "ppdev-denied"},
                "/dev/parport0 may not be opened (Permission denied): sudo adduser $USER lp",
                false},
           Case{IICTEST_DATA,
                {"--grant", "ppdev", "--fault", "ppdev-held"},
                "/dev/parport0 is held by another program (a printer driver or print service?), "
                "which did not let go of it within 5 s",
                true},
           Case{IICTEST_DATA,
                {"--fault", "lockdown", "--fault", "ppdev-held"},
                "the kernel is locked down (integrity), and refuses port I/O even to root "
                "(ioperm: Operation not permitted); and /dev/parport0 is held by another program",
                true},
           Case{IICTEST_DATA,
                {"--grant", "ppdev", "--port", "spp"},
                "the port at 0x378 cannot read its data lines, which iictest-data needs",
                true},
           Case{IICTEST_CTRL,
                {"--grant", "ppdev"},
                "the kernel's /dev/parport device will not do for this build",
                false},
           Case{IICTEST_CTRL,
                {"--grant", "none"},
                "use iictest-data on a bidirectional port",
                false},
       }) {
    SCOPED_TRACE(c.says);
    const std::string trace = TempPath("refused.vcd");
    const ProcessResult run =
        RunBench(Args({{"--program", c.program, "--stats", "--trace", trace}, c.options}));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    const std::string line = run.err.substr(0, run.err.find('\n') + 1);
    EXPECT_NE(line.find("cannot reach the printer port at 0x378"), std::string::npos) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_NE(run.err.find("\nport writes: 0\nport reads: 0\n"), std::string::npos) << run.err;
    // Opened once and closed by the exit, where it got so far; never touched otherwise.
    EXPECT_EQ(run.err.find("ppdev device: opened 1, closed 1\n") != std::string::npos, c.opened)
        << run.err;
    EXPECT_EQ(run.err.find("ppdev device") != std::string::npos, c.opened) << run.err;
    EXPECT_EQ(run.err.find("PPRELEASE"), std::string::npos) << run.err;
    EXPECT_EQ(ReadVcd(trace).steps.size(), 1u);  // whole, with the levels at time 0 only
    std::remove(trace.c_str());
  }
}

TEST(PpdevProgramTest, AConsoleFailureStillReleasesThePort) {
  ProcessOptions closedInput;
  closedInput.inputKind = Input::Closed;
  const ProcessResult run = RunBenchWith(
      {"--program", IICTEST_DATA, "--grant", "ppdev", "--device", "pcf8574@40", "--stats"},
      closedInput);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "iictest-data: console read failed: Bad file descriptor");
  EXPECT_NE(run.err.find(", PPRELEASE 1\nppdev device: opened 1, closed 1\n"), std::string::npos)
      << run.err;
}

}  // namespace
