// Starting a shipped program on the simulated world: with the emulation preloaded, and without
// any way to reach a real port should the emulation ever not be in place.
#pragma once

#include <string>
#include <vector>

struct Launch {
  std::string program;               // the path of iictest-data or iictest-ctrl
  std::vector<std::string> options;  // the bench's options, which describe the world
  int traceFd = -1;                  // the trace's open file, if any
  std::string emulation;             // the library to preload; empty: none
};

struct Ended {
  int status;     // the program's exit status, or 128 + the signal that ended it
  bool emulated;  // the emulation said it was in place
};

// Runs the program with the bench's standard input, output and error, and waits for its end;
// a program installed with a capability runs from a copy of its own, without it.
// It starts without CAP_SYS_RAWIO, also out of its bounding set where this process may change
// that, with no_new_privs, so that no exec can grant it port access again, and with the
// kernel's port calls refused to it.
Ended RunShippedProgram(const Launch& launch);

// The emulation library beside this executable.
std::string EmulationLibrary();
