// Starting a program on the simulated system: found as exec finds it, checked that it can take
// the emulation, run from a copy of its own where it was installed with privilege, and started
// contained, with the emulation preloaded and every signal at its default.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where exec would find the program named so, looked up on PATH where the name has no slash;
// empty, with why, where it would not.
std::string FindProgram(const std::string& name, std::string& why);

// Why the emulation could not be preloaded into the program at path; empty where it can. Only
// a dynamically linked x86-64 program has a loader that preloads; a script's interpreter must
// be one.
std::string WhyNoEmulation(const std::string& path);

// A program installed with a capability (or set-ID) runs in the loader's secure mode, which
// preloads nothing. Such a program runs from a copy without the privilege: its bytes in memory,
// executed by descriptor, which needs no executable folder and leaves nothing behind. The
// descriptor, or -1 where the program itself will do; readsAs: what /proc/self/exe of the copy
// will read.
int PrivateCopy(const std::string& path, std::string& readsAs);

struct Launch {
  std::vector<std::string> argv;         // argv[0] as the user named the program
  std::string path;                      // where it is found
  int copy = -1;                         // a copy to run instead, from PrivateCopy
  std::vector<std::string> environment;  // NAME=VALUE to set for it
};

// Starts the program: in a new process that dies with this one, with every signal at its
// default and none blocked, contained. The process, or -1 with why (what failed and the
// system's reason: the exec's own or a step before it).
pid_t StartProgram(const Launch& launch, std::string& why);

// The environment variables that a run hands its program: the emulation preloaded, and the
// channel's name.
std::vector<std::string> EmulationEnvironment(const std::string& library,
                                              const std::string& channel);

// The emulation library beside this executable, or where it is installed.
std::string EmulationLibrary();
