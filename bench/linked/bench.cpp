/*
 * Lends the linked program this bench's port and clock for one run, and withdraws both once it
 * returns.
 */
#include "bench/linked/bench.hpp"

#include "bench/linked/bench_clock.hpp"
#include "bench/linked/port_seam.hpp"
#include "driver/driver.hpp"

Bench::~Bench() { InstallPort(nullptr); }

int Bench::run() {
  InstallPort(&port());
  SetBenchNow(config().now);
  const int status = RunTestProgram(senseOnData_);
  SetBenchNow(std::nullopt);
  InstallPort(nullptr);
  return status;
}
