#include "bench/run_end.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static void Finish(int status, void* run) {
  const RunEnd& end = *static_cast<RunEnd*>(run);
  for (const std::string& fault : end.world->port().faults())
    std::fprintf(stderr, "iictest-bench: port fault: %s\n", fault.c_str());
  int result = status;
  if (end.trace != nullptr) {
    const bool writeFailed = std::ferror(end.trace) != 0;
    if (std::fclose(end.trace) != 0 || writeFailed) {
      std::fprintf(stderr, "iictest-bench: writing the trace to '%s' failed: %s\n",
                   end.tracePath.c_str(), std::strerror(errno));
      result = 1;
    }
  }
  if (end.stats) {
    std::string figures = end.world->figures();
    if (end.hostFigures) figures += end.hostFigures();
    std::fputs(figures.c_str(), stderr);
  }
  // The status the process was ending with is no longer the run's.
  if (result != status) _exit(result);
}

void FinishAtExit(RunEnd end) {
  // On the heap rather than in a static object: the emulation comes here from its library's
  // constructor, which may run before the library's static objects are built.
  on_exit(Finish, new RunEnd(std::move(end)));
}
