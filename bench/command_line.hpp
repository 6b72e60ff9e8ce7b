// The bench's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/world/world.hpp"

struct CommandLine {
  WorldConfig world;
  std::optional<bool> senseOnData;        // --sense: true for data, false for ctrl
  std::string program;                    // --program: the shipped program to run instead
  std::vector<std::string> worldOptions;  // every option given but --program and its path
  bool help = false;
  bool stats = false;
  std::string trace;  // the file to write the trace to, if any
  std::string error;  // not empty: a usage error, in one line
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char* const UsageText;
