// The end of a run, on either host: the port's faults, the trace closed and checked, and the
// figures if asked.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "bench/world/world.hpp"

struct RunEnd {
  World* world;
  std::FILE* trace = nullptr;  // closed and checked at the end, if there is one
  std::string tracePath;
  bool stats = false;
  std::function<std::string()> hostFigures;  // lines of the host's own, after the world's
};

// Reports the end of a run that was to end with status: the status it ends with, 1 where the
// trace could not be written.
int FinishRun(const RunEnd& end, int status);

// Ends the bench of the signal that ended its run, as a caller expects of it.
[[noreturn]] void EndOfSignal(int signal);

// The linked bench's run ends with the process, which the program may end itself (a console
// failure): from now on the process's exit finishes the run. The world and the trace must
// outlive it.
void FinishAtExit(RunEnd end);
