// What a printer port model offers whoever serves the program's port accesses.
#pragma once

#include <cstdint>

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual void claim(uint16_t dataPort) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t in(uint16_t port) = 0;
};
