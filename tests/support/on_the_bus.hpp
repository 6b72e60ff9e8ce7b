// The program's own bus master, talking straight to the chips of a bench: for testing a chip
// model with real transfers.
#pragma once

#include <initializer_list>
#include <vector>

#include "bench/linked/bench.hpp"
#include "bench/linked/port_seam.hpp"
#include "bus/bus.hpp"
#include "support/console_capture.hpp"

class OnTheBus {
 public:
  explicit OnTheBus(std::vector<DeviceSpec> devices) : bench_(Config(std::move(devices))) {
    InstallPort(&bench_.port());
    BusInit(1, 1, true);
  }

  bool write(uint8_t address, std::initializer_list<uint8_t> bytes) {
    BusMessage message{};
    for (uint8_t byte : bytes) message.Bytes[message.Length++] = byte;
    return BusWrite(address, message);
  }
  // The bytes read, or none if the read failed.
  std::vector<uint8_t> read(uint8_t address, int16_t count) {
    BusMessage message{};
    if (BusRead(address, message, count)) return {};
    return {message.Bytes, message.Bytes + message.Length};
  }

  Bench& bench() { return bench_; }

 private:
  static BenchConfig Config(std::vector<DeviceSpec> devices) {
    BenchConfig config;
    config.devices = std::move(devices);
    return config;
  }

  ConsoleCapture console_;
  Bench bench_;
};
