// The bench's command line.
#pragma once

#include <string>

#include "bench/bench.hpp"

struct CommandLine {
  BenchConfig config;
  bool help = false;
  bool stats = false;
  std::string trace;  // the file to write the trace to, if any
  std::string error;  // not empty: a usage error, in one line
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char* const UsageText;
