// The bench's side of the port seam: PortClaim, PortOut and PortIn go to whatever port the
// bench or a test has installed.
#pragma once

#include <cstdint>

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual void claim(uint16_t dataPort) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t in(uint16_t port) = 0;
};

// The port that the program's accesses reach from now on; nullptr removes it.
void InstallPort(PortDevice* device);
