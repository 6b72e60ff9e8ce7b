/*
 * Runs a bench in this process with the console captured, and expects its port to have recorded no
 * faults.
 */
#include "support/bench_run.hpp"

#include <gtest/gtest.h>

#include "support/console_capture.hpp"

BenchRun RunOnBench(Bench& bench, const std::string& input) {
  ConsoleCapture console(input);
  const int status = bench.run();
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(bench.port().faults().empty()) << bench.port().faults().front();
  return {status, console.output()};
}

BenchRun RunOnBench(const BenchConfig& config, const std::string& input) {
  Bench bench(config);
  return RunOnBench(bench, input);
}

BenchConfig Devices(std::vector<DeviceSpec> devices) {
  BenchConfig config;
  config.devices = std::move(devices);
  return config;
}
