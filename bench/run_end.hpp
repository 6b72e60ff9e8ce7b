// The end of a run, on either host. The program ends its run by returning from its main flow
// or by ending the process itself (a console failure, a port it cannot reach); either way the
// process exits, and at that exit the bench writes what it reports after a run.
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

// From now on the process's exit writes the port faults, closes and checks the trace (one that
// could not be written makes the status 1), and writes the figures if asked. The world and the
// trace must outlive the process's exit.
void FinishAtExit(RunEnd end);
