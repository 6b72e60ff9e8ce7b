// iictest-data and iictest-ctrl, run without port privilege: they must refuse cleanly. They
// are never run with privilege here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_process.hpp"

namespace {

// A copy of the program that an unprivileged user can reach, run with no way to gain a
// capability: as nobody when we are root, and with no_new_privs so no file capability applies.
struct Refusal {
  ProcessResult run;
  std::string copy;  // the path of the copy that ran
};

// As argv0, when given, the program is told its name is that.
Refusal RunUnprivileged(const char* program, const std::string& argv0 = "") {
  namespace fs = std::filesystem;
  char folder[] = "/tmp/iictest-unprivileged-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const fs::path copy = fs::path(folder) / fs::path(program).filename();
  fs::copy_file(program, copy);
  chmod(folder, 0755);
  chmod(copy.c_str(), 0755);
  std::vector<std::string> argv{"/usr/bin/setpriv", "--no-new-privs"};
  if (geteuid() == 0)
    argv.insert(argv.end(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                             "--bounding-set=-all"});
  if (!argv0.empty()) argv.insert(argv.end(), {"/bin/bash", "-c", "exec -a \"$0\" \"$1\"", argv0});
  argv.push_back(copy.string());
  const ProcessResult result = RunProcess(argv);
  fs::remove_all(folder);
  return {result, copy.string()};
}

TEST(DeliverablesTest, RefuseWithoutPortPrivilege) {
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  for (const char* program : {IICTEST_DATA, IICTEST_CTRL}) {
    SCOPED_TRACE(program);
    const auto [run, copy] = RunUnprivileged(program);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("printer port at 0x378"), std::string::npos) << run.err;
    // The system's reason decides the advice: EPERM on Linux; a kernel without port I/O (this
    // sandbox) says ENOSYS, where neither root nor a capability helps.
    if (run.err.find("(ioperm: Function not implemented)") != std::string::npos) {
      EXPECT_NE(run.err.find("no port I/O at all"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("setcap"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find("(ioperm: Operation not permitted)"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("setcap cap_sys_rawio+ep " + copy + ";"), std::string::npos)
          << run.err;
    }
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(DeliverablesTest, AHugeProgramNameStillLeavesTheReasonAndTheLineEnd) {
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  const auto [run, copy] = RunUnprivileged(IICTEST_CTRL, std::string(100000, 'x'));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err.substr(0, 256), std::string(255, 'x') + ":");  // the name, clipped
  // The reason and the advice whole; where the kernel has no port I/O at all, the bench last.
  const std::string end = run.err.find("(ioperm: Function not implemented)") != std::string::npos
                              ? "on a simulated one: iictest-bench --program " + copy + "\n"
                              : "on a bidirectional port for that)\n";
  EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end);
  EXPECT_NE(run.err.find("on a bidirectional port for that)"), std::string::npos);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
}

}  // namespace
