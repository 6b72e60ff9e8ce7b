// iictest-bench: the test program on a simulated printer port, adapter and chips; the program
// linked in, or a shipped iictest-data or iictest-ctrl run on the same world.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bench/command_line.hpp"
#include "bench/launch.hpp"
#include "bench/linked/bench.hpp"
#include "bench/run_end.hpp"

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

// The shipped program on this world: the emulation in its process writes the trace and the
// figures, as the linked bench does.
int RunShipped(const CommandLine& line, const std::vector<std::string>& options, std::FILE* trace) {
  const Launch launch{line.program, options, trace != nullptr ? fileno(trace) : -1,
                      EmulationLibrary()};
  const Ended ended = RunShippedProgram(launch);
  if (trace != nullptr) std::fclose(trace);  // the program's copy is the one written
  if (!ended.emulated)
    std::fprintf(stderr,
                 "iictest-bench: the emulation did not start in %s (%s), so it met the real "
                 "system instead of the bench\n",
                 line.program.c_str(), launch.emulation.c_str());
  if (ended.status > 128)
    std::fprintf(stderr, "iictest-bench: %s ended by signal %d (%s)\n", line.program.c_str(),
                 ended.status - 128, strsignal(ended.status - 128));
  return ended.status;
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  const CommandLine line = ParseCommandLine(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n", line.error.c_str());
    return 2;
  }
  if (line.help || line.version) {
    // A reader that has gone is a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs(line.help ? UsageText : VersionText, stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "iictest-bench: writing the %s failed: %s\n",
                 line.help ? "help" : "version", std::strerror(errno));
    return 1;
  }
  if (!line.program.empty() && access(line.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "iictest-bench: cannot run '%s': %s\n", line.program.c_str(),
                 std::strerror(errno));
    return 2;
  }
  std::FILE* trace = nullptr;
  if (!line.trace.empty() && (trace = std::fopen(line.trace.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "iictest-bench: cannot write the trace to '%s': %s\n", line.trace.c_str(),
                 std::strerror(errno));
    return 2;
  }
  if (!line.program.empty()) return RunShipped(line, {argv + 1, argv + argc}, trace);

  BenchConfig config;
  static_cast<WorldConfig&>(config) = line.world;
  config.senseOnData = line.senseOnData.value_or(true);
  // Lives as long as the process: the program may end the run with its own exit.
  Bench* bench = new Bench(config);
  if (trace != nullptr) bench->traceTo(trace);
  FinishAtExit({bench, trace, line.trace, line.stats, {}});
  return bench->run();
}
