/*
 * Closes out a run: port faults first, then the trace, then the figures. At process exit the
 * ending signals are blocked before FinishRun, whose result replaces the exit status if it
 * differs; EndOfSignal instead makes the process die of the signal itself.
 */
#include "bench/run_end.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

int FinishRun(const RunEnd& end, int status) {
  for (const std::string& fault : end.world->port().faults())
    std::fprintf(stderr, "iictest-bench: port fault: %s\n", fault.c_str());
  int result = status;
  if (end.trace != nullptr) {
    end.world->endTrace();
    // Read before fclose, after which the stream may not be touched.
    const bool writeFailed = std::ferror(end.trace) != 0;
    // Cleared so that a nonzero errno below comes from fclose; an earlier write failure followed
    // by a clean close takes traceError, or else EIO.
    errno = 0;
    if (std::fclose(end.trace) != 0 || writeFailed) {
      const int error = errno != 0                     ? errno
                        : end.world->traceError() != 0 ? end.world->traceError()
                                                       : EIO;
      std::fprintf(stderr, "iictest-bench: writing the trace to '%s' failed: %s\n",
                   end.tracePath.c_str(), std::strerror(error));
      result = 1;
    }
  }
  if (end.stats) {
    std::string figures = end.world->figures();
    if (end.hostFigures) figures += end.hostFigures();
    std::fputs(figures.c_str(), stderr);
  }
  return result;
}

static void FinishAtProcessExit(int status, void* run) {
  // A signal that would end the run now has come too late: the run is ending.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int result = FinishRun(*static_cast<RunEnd*>(run), status);
  // The status the process was ending with is no longer the run's.
  if (result != status) _exit(result);
}

void FinishAtExit(RunEnd end) { on_exit(FinishAtProcessExit, new RunEnd(std::move(end))); }

void EndOfSignal(int signal) {
  // A handler runs with its own signal blocked, so raise ends the process only after both the
  // default action and the unblocking.
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Reached only if raise returns: SIGINT, 2, then gives 130.
  _exit(128 + signal);
}
