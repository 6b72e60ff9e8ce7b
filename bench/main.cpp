// iictest-bench: the test program on a simulated printer port, adapter and chips; the program
// linked in, or any program, the shipped iictest-data and iictest-ctrl among them, run on the
// same simulated system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/command_line.hpp"
#include "bench/containment.hpp"
#include "bench/linked/bench.hpp"
#include "bench/linked/port_seam.hpp"
#include "bench/run_end.hpp"
#include "bench/run_program.hpp"

extern char** environ;

namespace {

// A closed standard input, output or error stays as unusable as closed, but taken: nothing the
// bench opens (the trace, a pipe) may take its number and so receive the console's bytes.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Opened for the other direction, so that every read or write on it fails as on a closed one.
    open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

// The bench's own variables from a caller's environment mean nothing to this run.
void ForgetCallersBenchVariables() {
  std::vector<std::string> names;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::strncmp(*variable, "IICTEST_", 8) == 0)
      names.emplace_back(*variable, std::strcspn(*variable, "="));
  for (const std::string& name : names) unsetenv(name.c_str());
}

// Whatever the caller left blocked, the bench must hear its children and the signals that end
// it; a file-size limit is a failed write, which the bench reports, not a death.
void TakeSignals() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&taken, signal);
  sigprocmask(SIG_UNBLOCK, &taken, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

RunEnd* LinkedEnd = nullptr;

// A signal ended the linked program between two port accesses: the run is reported, and the
// bench ends of the signal.
void EndLinkedRun(int signal) {
  FinishRun(*LinkedEnd, 128 + signal);
  EndOfSignal(signal);
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  ForgetCallersBenchVariables();
  TakeSignals();
  std::string why;
  if (!GiveUpPortPrivilege(why)) {
    std::fprintf(stderr, "iictest-bench: cannot give up port privilege: %s\n", why.c_str());
    return 2;
  }
  const CommandLine line = ParseCommandLine(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n", line.error.c_str());
    return 2;
  }
  if (line.help || line.version) {
    std::fputs(line.help ? UsageText : VersionText, stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "iictest-bench: writing the %s failed: %s\n",
                 line.help ? "help" : "version", std::strerror(errno));
    return 1;
  }
  std::FILE* trace = nullptr;
  if (!line.trace.empty() && (trace = std::fopen(line.trace.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "iictest-bench: cannot write the trace to '%s': %s\n", line.trace.c_str(),
                 std::strerror(errno));
    return 2;
  }
  if (!line.program.empty()) return RunProgram(line, trace);

  BenchConfig config;
  static_cast<WorldConfig&>(config) = line.world;
  config.senseOnData = line.senseOnData.value_or(true);
  // Lives as long as the process: the program may end the run with its own exit.
  Bench* bench = new Bench(config);
  if (trace != nullptr) bench->traceTo(trace);
  LinkedEnd = new RunEnd{bench, trace, line.trace, line.stats, {}};
  FinishAtExit(*LinkedEnd);
  EndOnSignals(EndLinkedRun);
  return bench->run();
}
