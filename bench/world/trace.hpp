// A Value Change Dump of a bench run in simulated time: the bus lines scl and sda; the port's
// own pins (pin1, pin14 and pin2 as the port drives them, data_input while its data lines are
// inputs); and the kernel adapter's GPIO lines (gpio_scl, gpio_sda, 0 while it pulls one low),
// so that a reader sees both the bus and who drives it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bench/world/bit_banging_master.hpp"
#include "bench/world/i2c_bus.hpp"
#include "bench/world/printer_port.hpp"

class Trace {
 public:
  // Writes the header and the levels at time 0; the file stays the caller's.
  Trace(std::FILE* file, PrinterPort& port, BitBangingMaster& adapter, I2cBus& bus);

  // The run is over at ns: the last levels last until then.
  void end(uint64_t ns);

  // The reason the first write that failed gave, or 0.
  int error() const { return error_; }

 private:
  enum Signal { Scl, Sda, Pin1, Pin14, Pin2, DataInput, GpioScl, GpioSda, SignalCount };

  void pins(const PortPins& pins);
  void change(Signal signal, bool level);

  std::FILE* file_;
  const I2cBus& bus_;
  bool levels_[SignalCount];
  uint64_t last_ = 0;
  int error_ = 0;
};
