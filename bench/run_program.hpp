// The bench as the host of a program it runs: one simulated system for the whole run, served to
// every process and thread of the program, until the program's own process ends or a signal
// ends the bench. Nothing of the program outlives the run.
#pragma once

#include <cstdio>

#include "bench/command_line.hpp"

// Runs line's program and reports the run; the bench's exit status. The trace, if any, is
// written to trace. A signal that ends the bench ends the program too, and then, the run
// reported, the bench itself.
int RunProgram(const CommandLine& line, std::FILE* trace);
