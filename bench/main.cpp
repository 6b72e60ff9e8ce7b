// iictest-bench: the test program on a simulated printer port, adapter and chips.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench/bench.hpp"
#include "bench/command_line.hpp"

static void WriteStats(const PrinterPort& port) {
  std::fprintf(stderr, "port writes: %llu\nport reads: %llu\nbus time: %.3f ms\n",
               static_cast<unsigned long long>(port.writes()),
               static_cast<unsigned long long>(port.reads()), port.nowNs() / 1e6);
}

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
  std::FILE* trace = nullptr;
  if (!line.trace.empty() && (trace = std::fopen(line.trace.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "iictest-bench: cannot write the trace to '%s': %s\n", line.trace.c_str(),
                 std::strerror(errno));
    return 2;
  }
  Bench bench(line.config);
  if (trace != nullptr) bench.traceTo(trace);
  int status = bench.run();
  for (const std::string& fault : bench.port().faults())
    std::fprintf(stderr, "iictest-bench: port fault: %s\n", fault.c_str());
  const bool traceFailed = trace != nullptr && std::ferror(trace) != 0;
  if (trace != nullptr && (std::fclose(trace) != 0 || traceFailed)) {
    std::fprintf(stderr, "iictest-bench: writing the trace to '%s' failed: %s\n",
                 line.trace.c_str(), std::strerror(errno));
    status = 1;
  }
  if (line.stats) WriteStats(bench.port());
  return status;
}
