// iictest-bench: the test program on a simulated printer port, adapter and chips.
#include <cstdio>

#include "bench/bench.hpp"
#include "bench/command_line.hpp"

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n", line.error.c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(UsageText, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  Bench bench(line.config);
  const int status = bench.run();
  for (const std::string& fault : bench.port().faults())
    std::fprintf(stderr, "iictest-bench: port fault: %s\n", fault.c_str());
  return status;
}
