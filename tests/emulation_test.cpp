// The emulation inside a shipped program's process: which instructions it serves, what it
// refuses, and that the program reaches nothing real, with it or without it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/emulation/library/port_instruction.hpp"
#include "support/expected.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"

namespace {

TEST(PortInstructionTest, OnlyTheByteFormsOfInAndOut) {
  struct Case {
    std::vector<uint8_t> code;
    PortInstruction::Kind kind;
    bool portInDx;
    int length;
  };
  for (const Case& c : {
           Case{{0xEC}, PortInstruction::InByte, true, 1},          // in al, dx
           Case{{0xEE}, PortInstruction::OutByte, true, 1},         // out dx, al
           Case{{0xE4, 0x80}, PortInstruction::InByte, false, 2},   // in al, 0x80
           Case{{0xE6, 0x80}, PortInstruction::OutByte, false, 2},  // out 0x80, al
           Case{{0xED}, PortInstruction::Unknown, false, 0},        // in eax, dx
           Case{{0xEF}, PortInstruction::Unknown, false, 0},        // out dx, eax
           Case{{0x66, 0xED}, PortInstruction::Unknown, false, 0},  // in ax, dx
           Case{{0x6C}, PortInstruction::Unknown, false, 0},        // insb
           Case{{0xFA}, PortInstruction::Unknown, false, 0},        // cli
       }) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.code[0]});
    const PortInstruction decoded = DecodePortInstruction(c.code.data());
    EXPECT_EQ(decoded.kind, c.kind);
    EXPECT_EQ(decoded.length, c.length);
    if (c.kind != PortInstruction::Unknown) {
      EXPECT_EQ(decoded.portInDx, c.portInDx);
      EXPECT_EQ(decoded.immediate, c.portInDx ? 0x00 : 0x80);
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
  EXPECT_EQ(run.err.substr(0, run.err.find("fSCL")),
            "port writes: 2\nport reads: 3\nbus time: 0.005 ms\n");
  EXPECT_NE(run.err.find("\ntrapped in/out instructions: 5\n"), std::string::npos) << run.err;
}

// Started as root, a program under the bench still holds no capability at its first access:
// the shipped programs, which would drop theirs once the port is theirs, and the probe, which
// keeps what it has.
TEST(EmulationTest, NoProgramHoldsACapabilityAtItsFirstAccess) {
  if (geteuid() != 0) GTEST_SKIP() << "only a program started as root would hold capabilities";
  const std::string none = "capabilities at the first port access: none\n";
  for (const std::vector<std::string>& program :
       {std::vector<std::string>{"--program", IICTEST_DATA},
        std::vector<std::string>{"--program", IICTEST_CTRL},
        std::vector<std::string>{"--program", IICTEST_DATA, "--grant", "ppdev"}}) {
    SCOPED_TRACE(program.back());
    const ProcessResult run = RunBench(Args({program, {"--device", "none", "--stats"}}));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find(none), std::string::npos) << run.err;
  }
  EXPECT_NE(Probe("ioperm 378 1\nin 378\n").err.find(none), std::string::npos);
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
                "iictest_port_probe: read of port 0x378, which ioperm did not open to it\n"},
           Case{"ioperm 378 1\nin80\n", 4, "ioperm 0\n", "read of port 0x080, which ioperm"},
           Case{"ioperm 378 1\ninw 378\n", 4, "ioperm 0\n", "instruction 66 ED at 0x"},
           Case{"crash 1000\n", 4, "", "iictest_port_probe: memory fault at 0x1000\n"},
           Case{"ioperm FFFF 2\n", 0, "ioperm -1 Invalid argument\n", "port writes: 0\n"},
           Case{"ioperm FFFF 1\n", 0, "ioperm 0\n", "port writes: 0\n"},  // the last port
       }) {
    SCOPED_TRACE(c.commands);
    const ProcessResult run = Probe(c.commands);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// A field of the probe's "caps", from /proc/self/status.
unsigned long long StatusField(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":");
  EXPECT_NE(at, std::string::npos) << name;
  return std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
}

TEST(EmulationTest, TheProgramHasNoWayToARealPort) {
  const ProcessResult run = Probe("caps\nppclaim\n");
  EXPECT_EQ(run.status, 0);
  constexpr unsigned long long RawIo = 1ull << 17;
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    EXPECT_EQ(StatusField(run.out, set) & RawIo, 0u) << set;
  if (geteuid() == 0) {  // only root may change the bounding set
    EXPECT_EQ(StatusField(run.out, "CapBnd") & RawIo, 0u);
  }
  EXPECT_EQ(StatusField(run.out, "NoNewPrivs"), 1u);
  // A ppdev ioctl that reaches the kernel is refused before any driver sees it: without the
  // filter, /dev/null would answer ENOTTY.
  EXPECT_NE(run.out.find("ppclaim -1 Operation not permitted\n"), std::string::npos) << run.out;
}

// As the Debian package installs it: with the capability, which puts the loader in its secure
// mode for an ordinary user, where it would preload nothing. The bench runs a copy without it.
TEST(EmulationTest, RunsAProgramInstalledWithTheCapability) {
  if (geteuid() != 0 || access("/usr/sbin/setcap", X_OK) != 0)
    GTEST_SKIP() << "needs root and setcap (libcap2-bin) to install a program so";
  char folder[] = "/tmp/iictest-capable-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string installed = std::string(folder) + "/iictest-data";
  ASSERT_EQ(RunProcess({"/usr/bin/install", "-m", "0755", IICTEST_DATA, installed}).status, 0);
  ASSERT_EQ(chmod(folder, 0755), 0);
  ASSERT_EQ(RunProcess({"/usr/sbin/setcap", "cap_sys_rawio+ep", installed}).status, 0);
  const ProcessResult run =
      RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  IICTEST_BENCH, "--program", installed, "--device", "none"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, NoneFound);
  EXPECT_EQ(run.err, "");
  RunProcess({"/bin/rm", "-rf", folder});
}

TEST(EmulationTest, StartedTheSameWayWithoutItTheProgramsRefuse) {
  for (const char* program : {IICTEST_DATA, IICTEST_CTRL}) {
    SCOPED_TRACE(program);
    const ProcessResult run = RunProcess({IICTEST_LAUNCH_BARE, program});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot reach the printer port at 0x378"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(ioperm: Operation not permitted)"), std::string::npos) << run.err;
  }
  ProcessOptions probe;
  probe.input = "ioperm 378 1\nppclaim\n";
  EXPECT_EQ(RunProcess({IICTEST_LAUNCH_BARE, IICTEST_PORT_PROBE}, probe).out,
            "ioperm -1 Operation not permitted\nppclaim -1 Operation not permitted\n");
}

}  // namespace
