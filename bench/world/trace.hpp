// A Value Change Dump of a bench run in simulated time: the bus lines scl and sda, and the
// port's own pins (pin1, pin14 and pin2 as the port drives them, data_input while its data
// lines are inputs), so that a reader sees both the bus and who drives it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bench/world/i2c_bus.hpp"
#include "bench/world/printer_port.hpp"

class Trace {
 public:
  // Writes the header and the levels at time 0; the file stays the caller's.
  Trace(std::FILE* file, PrinterPort& port, I2cBus& bus);

 private:
  enum Signal { Scl, Sda, Pin1, Pin14, Pin2, DataInput, SignalCount };

  void pins(const PortPins& pins);
  void change(Signal signal, bool level);

  std::FILE* file_;
  const PrinterPort& port_;
  bool levels_[SignalCount];
  uint64_t last_ = 0;
};
