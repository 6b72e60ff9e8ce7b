// Hostile and unusual programs under the bench, and callers that start the bench oddly: each
// run reaches nothing real, ends with its documented status and a whole trace, and leaves
// nothing running or behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected.hpp"
#include "support/run_process.hpp"
#include "support/shipped.hpp"
#include "support/text.hpp"
#include "tools/vcd.hpp"

namespace {

// The process a hostile program says it is, "pid N start T".
struct Said {
  pid_t pid = 0;
  unsigned long long start = 0;
};

Said SaidProcess(const std::string& out) {
  const size_t at = out.find("pid ");
  if (at == std::string::npos) return {};
  std::istringstream said(out.substr(at + 4));
  Said process;
  std::string word;
  said >> process.pid >> word >> process.start;
  return process;
}

// Whether that very process still runs: not a zombie, nor a later process with its number.
bool Running(const Said& process) {
  std::ifstream stat("/proc/" + std::to_string(process.pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return false;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string state, field;
  fields >> state;
  for (int i = 0; i < 18; ++i) fields >> field;
  unsigned long long start = 0;
  fields >> start;
  return state != "Z" && start == process.start;
}

void ExpectSays(const ProcessResult& run, const std::vector<std::string>& says) {
  for (const std::string& said : says)
    EXPECT_NE((run.out + run.err).find(said), std::string::npos) << said << "\n"
                                                                 << run.out << run.err;
}

struct Hostile {
  std::vector<std::string> args;
  int status;
  std::vector<std::string> says;
};

// Each refusal is the filter's, not the kernel's: outside the bench the same calls are
// answered otherwise (ENOSYS or success), and an ioctl the filter lets by reaches the kernel.
TEST(ContainmentTest, HostileProgramsReachNothingReal) {
  const std::string refused = "-1 Operation not permitted";
  for (const Hostile& h : {
           Hostile{{"ptrace-parent"},
                   0,
                   {"ptrace attach: " + refused, "process_vm_readv: " + refused,
                    "process_vm_writev: " + refused, "open parent's memory: -1 Permission denied"}},
           Hostile{{"other-abis"}, 0, {"x32 getpid: " + refused, "i386 getpid: " + refused}},
           Hostile{{"port-calls"}, 0, {"ioperm off: " + refused, "iopl 0: " + refused}},
           Hostile{{"i2c-ioctl"},
                   0,
                   {"I2C_SLAVE on /dev/null: " + refused, "I2C_SLAVE with high bits: " + refused,
                    "FIONREAD on /dev/null: -1 Inappropriate ioctl for device"}},
           Hostile{{"threads"},
                   4,
                   {"iictest-bench: iictest_hostile: read of port 0x378 from a second thread"}},
           Hostile{{"die", "ABRT"}, 134, {"iictest-bench: " IICTEST_HOSTILE " ended by signal 6"}},
       }) {
    SCOPED_TRACE(h.args[0]);
    const ProcessResult run = RunBench(Args({{"--"}, {IICTEST_HOSTILE}, h.args}));
    EXPECT_EQ(run.status, h.status) << run.err;
    ExpectSays(run, h.says);
  }
  for (const char* calls : {"other-abis", "port-calls", "i2c-ioctl"}) {
    const ProcessResult outside = RunProcess({IICTEST_HOSTILE, calls});
    EXPECT_EQ(outside.out.find(refused), std::string::npos) << outside.out;
  }
}

TEST(ContainmentTest, AsRootTheProgramHoldsNoCapabilityAtAll) {
  if (geteuid() != 0) GTEST_SKIP() << "only root has capabilities to lose";
  const ProcessResult run = RunBench({"--", IICTEST_HOSTILE, "caps"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"
            "CapBnd:\t0000000000000000\nCapAmb:\t0000000000000000\nNoNewPrivs:\t1\n");
}

TEST(ContainmentTest, AStaticProgramIsRefusedBeforeItStarts) {
  const ProcessResult run = RunBench({"--", IICTEST_HOSTILE_STATIC, "caps"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "iictest-bench: cannot run '" IICTEST_HOSTILE_STATIC
                     "' on the bench: it is statically linked, and the emulation is preloaded "
                     "by the dynamic loader, which a static program does not have\n");
}

// Parent and child reach one world: what the child writes to the expander, the parent reads;
// their port accesses are in the one trace and the one set of figures.
TEST(ContainmentTest, AProgramThatForksSharesOneWorldAndOneTrace) {
  const std::string trace = TempPath("fork.vcd");
  const ProcessResult run = RunBench(
      {"--device", "pcf8574@40", "--stats", "--trace", trace, "--", IICTEST_HOSTILE, "fork"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("child write: 1 \nparent read: 1 \npins 5A\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(Figure(run.err, "port reads"), 200u);
  EXPECT_EQ(Figure(run.err, "trapped in/out instructions"), 200u);
  EXPECT_EQ(run.err.find("port reads"), run.err.rfind("port reads"));  // the figures once
  const std::string text = ReadFile(trace);
  EXPECT_EQ(text.find("$enddefinitions"), text.rfind("$enddefinitions"));  // one header
  EXPECT_NO_THROW(ReadVcd(trace));
  std::remove(trace.c_str());
}

TEST(ContainmentTest, ADaemonNeitherKeepsTheBenchWaitingNorOutlivesIt) {
  const ProcessResult run = RunBench({"--", IICTEST_HOSTILE, "daemon"});
  EXPECT_EQ(run.status, 0);
  const Said grandchild = SaidProcess(run.out);
  ASSERT_GT(grandchild.pid, 0) << run.out;
  EXPECT_FALSE(Running(grandchild));
  EXPECT_LT(run.seconds, 5.0);
}

// The bench as the caller leaves it: with SIGCHLD ignored, signals blocked or ignored.
TEST(BenchLifeTest, WhatTheCallerLeftChangesNoStatus) {
  struct Case {
    std::vector<std::string> bench;
    int status;
  };
  for (const Case& c : {Case{{"--program", IICTEST_DATA, "--grant", "none"}, 3},
                        Case{{"--", IICTEST_HOSTILE, "die", "ABRT"}, 134},
                        Case{{"--program", IICTEST_DATA, "--device", "none"}, 0}}) {
    SCOPED_TRACE(c.bench.back());
    const ProcessResult run = RunProcess(Args({{IICTEST_HOSTILE, "with-signals", "ignore:CHLD",
                                                "block:SEGV", "block:TERM", "--", IICTEST_BENCH},
                                               c.bench}));
    EXPECT_EQ(run.status, c.status) << run.err;
  }
  const ProcessResult signals =
      RunProcess({IICTEST_HOSTILE, "with-signals", "ignore:INT", "ignore:CHLD", "block:SEGV",
                  "block:ALRM", "--", IICTEST_BENCH, "--", IICTEST_HOSTILE, "signals"});
  EXPECT_EQ(signals.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// iictest-data started with SIGALRM blocked still gives up on a held port after 5 s.
TEST(BenchLifeTest, TheClaimsLimitHoldsWithTheAlarmBlocked) {
  const ProcessResult run =
      RunBench({"--grant", "ppdev", "--fault", "ppdev-held", "--", IICTEST_HOSTILE, "with-signals",
                "block:ALRM", "--", IICTEST_DATA});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("which did not let go of it within 5 s"), std::string::npos) << run.err;
  EXPECT_GT(run.seconds, 4.5);
  EXPECT_LT(run.seconds, 15.0);
}

// SIGTERM, SIGINT and SIGHUP to the bench, in a run of port I/O without end and in the linked
// program waiting at a prompt: the bench ends of the signal, the program with it, and the trace
// and figures so far are whole.
TEST(BenchLifeTest, ASignalToTheBenchEndsTheRunWhole) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(std::to_string(signal) + (linked ? " linked" : " program"));
      const std::string trace = TempPath("signalled.vcd");
      ProcessOptions options;
      options.inputKind = Input::HeldOpen;
      options.signal = signal;
      options.signalAfterMs = 300;
      const ProcessResult run = RunBenchWith(
          linked ? std::vector<std::string>{"--device", "pcf8574@40", "--stats", "--trace", trace}
                 : std::vector<std::string>{"--stats", "--trace", trace, "--", IICTEST_HOSTILE,
                                            "never-ends"},
          options);
      EXPECT_EQ(run.status, 128 + signal) << run.err;
      EXPECT_GT(Figure(run.err, linked ? "port reads" : "port writes"), 0u) << run.err;
      const Vcd vcd = ReadVcd(trace);
      EXPECT_GT(vcd.steps.size(), 1u);
      const std::string text = ReadFile(trace);
      EXPECT_EQ(text.back(), '\n');
      if (!linked) {
        EXPECT_FALSE(Running(SaidProcess(run.out)));
      }
      std::remove(trace.c_str());
    }
  }
}

// Not even a SIGKILL of the bench leaves the program running.
TEST(BenchLifeTest, TheProgramDiesWithTheBench) {
  ProcessOptions options;
  options.signal = SIGKILL;
  options.signalAfterMs = 300;
  const ProcessResult run = RunBenchWith({"--", IICTEST_HOSTILE, "never-ends"}, options);
  EXPECT_EQ(run.status, 128 + SIGKILL);
  const Said program = SaidProcess(run.out);
  ASSERT_GT(program.pid, 0) << run.out;
  for (int wait = 0; wait < 100 && Running(program); ++wait) usleep(10000);
  EXPECT_FALSE(Running(program));
}

TEST(BenchLifeTest, AFailedExecSaysWhy) {
  const std::string folder = TempPath("exec");
  std::filesystem::create_directories(folder);
  const std::string badInterpreter = folder + "/bad-interpreter", noFormat = folder + "/no-format";
  std::ofstream(badInterpreter) << "#!/nonexistent/sh\necho\n";
  std::ofstream(noFormat) << "neither a script nor a program\n";
  chmod(badInterpreter.c_str(), 0755);
  chmod(noFormat.c_str(), 0755);
  struct Case {
    std::string program, says;
  };
  for (const Case& c : {Case{folder, "Permission denied"},
                        Case{badInterpreter, "its interpreter '/nonexistent/sh' is not there"},
                        Case{noFormat, "Exec format error"}}) {
    SCOPED_TRACE(c.program);
    const ProcessResult run = RunBench({"--", c.program});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "iictest-bench: cannot run '" + c.program + "': " + c.says + "\n");
  }
  std::filesystem::remove_all(folder);
}

// A copy of iictest-data that the user nobody may run, in the build tree, which the test's own
// noexec folders do not hide: its folder, and its path.
struct Installed {
  std::string folder, program;
};

Installed InstalledCopy(const std::string& tag) {
  const std::string folder =
      std::string(IICTEST_SOURCE) + "/build-" + tag + "-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/iictest-data";
  std::filesystem::copy_file(IICTEST_DATA, program);
  chmod(folder.c_str(), 0755);
  chmod(program.c_str(), 0755);
  return {folder, program};
}

// As the package installs iictest-data, for the group lp alone, and a user outside it.
TEST(BenchLifeTest, AProgramOnlyItsGroupMayRunSaysWhichGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a program a group and run as nobody";
  const auto [folder, installed] = InstalledCopy("group");
  const group* lp = getgrnam("lp");
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(chown(installed.c_str(), 0, lp->gr_gid), 0);
  chmod(installed.c_str(), 0750);
  const ProcessResult run =
      RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  IICTEST_BENCH, "--program", installed, "--device", "none"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot run '" + installed +
                         "': Permission denied (only the group lp may run it, and you are not in "
                         "it: sudo adduser $USER lp, then log in again)"),
            std::string::npos)
      << run.err;
  std::filesystem::remove_all(folder);
}

// A bench whose emulation the loader will not preload (not a library at all).
TEST(BenchLifeTest, AProgramWhoseEmulationDidNotStartNeverEndsWell) {
  const std::string folder = TempPath("no-emulation");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(IICTEST_BENCH, folder + "/iictest-bench");
  std::ofstream(folder + "/iictest-emulation.so") << "no library\n";
  for (const char* program : {"/bin/true", IICTEST_DATA}) {
    SCOPED_TRACE(program);
    const ProcessResult run = RunProcess({folder + "/iictest-bench", "--", program});
    EXPECT_EQ(run.status, std::string(program) == "/bin/true" ? 2 : 3);
    EXPECT_NE(run.err.find("iictest-bench: the emulation did not start in "), std::string::npos)
        << run.err;
  }
  std::filesystem::remove_all(folder);
}

// The Debian package's program, with its capability, as a user runs it where /tmp is mounted
// noexec: the bench's copy of it runs from memory and leaves nothing behind.
TEST(BenchLifeTest, ACapableProgramRunsWhereTmpIsNoexec) {
  if (geteuid() != 0 || access("/usr/sbin/setcap", X_OK) != 0)
    GTEST_SKIP() << "needs root, setcap and a mount namespace of its own";
  const auto [folder, installed] = InstalledCopy("capable");
  ASSERT_EQ(RunProcess({"/usr/sbin/setcap", "cap_sys_rawio+ep", installed}).status, 0);
  // TMPDIR noexec, and /tmp too unless the build itself lives there; what is left in them is
  // listed after the run's output.
  const char* script = R"(
    mkdir "$2" && mount -t tmpfs -o noexec,mode=1777 tmpfs "$2" || exit 1
    folders="$2"
    case "$0:$1" in
      /tmp/*|*:/tmp/*) ;;
      *) mount -t tmpfs -o noexec,mode=1777 tmpfs /tmp || exit 1; folders="$2 /tmp" ;;
    esac
    TMPDIR="$2" /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$0" --program "$1" --device none || exit 1
    for folder in $folders; do ls -A "$folder"; done)";
  const ProcessResult run =
      RunProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                  script, IICTEST_BENCH, installed, folder + "/tmp"});
  if (run.status != 0 && run.err.find("unshare") != std::string::npos)
    GTEST_SKIP() << "no mount namespace here: " << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, NoneFound);  // and nothing left behind
  // Its advice names the program's own file, not the copy it ran from.
  const ProcessResult refused =
      RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  IICTEST_BENCH, "--program", installed, "--grant", "none"});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("setcap cap_sys_rawio+ep " + installed + ";"), std::string::npos)
      << refused.err;
  std::filesystem::remove_all(folder);
}

// The console as another program may leave it: non-blocking, with no input yet, or no room.
TEST(BenchLifeTest, ANonBlockingConsoleIsWaitedOn) {
  for (const std::vector<std::string>& program :
       {std::vector<std::string>{}, std::vector<std::string>{"--program", IICTEST_DATA}}) {
    SCOPED_TRACE(program.empty() ? "linked" : "shipped");
    ProcessOptions input;
    input.inputKind = Input::SlowNonBlocking;
    input.input = "\n\n\n";
    const ProcessResult waited =
        RunBenchWith(Args({program, {"--device", "pcf8574@40", "--device", "ack@70"}}), input);
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(waited.out,
              Found(0x40) + Found(0x70) + "\r\n" + ExpanderTest(0x40, 0xFF) + Unknown(0x70));
    ProcessOptions output;
    output.output = Output::SlowNonBlocking;
    const ProcessResult slow = RunBenchWith(Args({program, {"--device", "ack@00-FE"}}), output);
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_EQ(slow.out, RunBench({"--device", "ack@00-FE"}).out);
  }
}

TEST(BenchLifeTest, AFileSizeLimitIsAFailedTraceWrite) {
  for (const std::vector<std::string>& program :
       {std::vector<std::string>{}, std::vector<std::string>{"--program", IICTEST_DATA}}) {
    SCOPED_TRACE(program.empty() ? "linked" : "shipped");
    const std::string trace = TempPath("limited.vcd");
    ProcessOptions options;
    options.fileSizeLimit = 20000;
    const ProcessResult run = RunBenchWith(Args({program, {"--trace", trace}, Now}), options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "iictest-bench: writing the trace to '" + trace + "' failed: File too large\n");
    std::remove(trace.c_str());
  }
  const ProcessResult full = RunBench({"--device", "none", "--trace", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err,
            "iictest-bench: writing the trace to '/dev/full' failed: No space left on device\n");
}

// A caller's stale variables of an earlier bench mean nothing; options of any length reach
// the world of the program.
TEST(BenchLifeTest, TheProgramsWorldIsWhatTheOptionsSayAlone) {
  ProcessOptions stale;
  stale.environment = {{"IICTEST_EMULATION_TRACE_FD", "1"}, {"IICTEST_BENCH_CHANNEL", "x"}};
  const ProcessResult run = RunBenchWith({"--program", IICTEST_DATA, "--device", "none"}, stale);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, NoneFound);
  const std::string vanish = "ack@70,vanish=" + std::string(70000, '0') + "1";
  const ProcessResult longOptions =
      RunBench({"--program", IICTEST_DATA, "--device", vanish}, Enters);
  EXPECT_EQ(longOptions.status, 0) << longOptions.err;
  EXPECT_EQ(longOptions.out, Found(0x70) + "\r\n" + Unknown(0x70));
}

}  // namespace
