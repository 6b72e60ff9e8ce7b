// Runs the whole program in this process on a bench, with the console on temporary files.
#pragma once

#include <string>

#include "bench/linked/bench.hpp"

struct BenchRun {
  int status;
  std::string out;
};

BenchRun RunOnBench(Bench& bench, const std::string& input = "");
BenchRun RunOnBench(const BenchConfig& config, const std::string& input = "");

// A config with these devices on a bidirectional port, sensing on the data register.
BenchConfig Devices(std::vector<DeviceSpec> devices);
