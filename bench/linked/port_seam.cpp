#include "bench/linked/port_seam.hpp"

#include <cstdio>
#include <cstdlib>

#include "bus/port.hpp"

static PortDevice* Installed = nullptr;

void InstallPort(PortDevice* device) { Installed = device; }

static PortDevice& Port() {
  if (Installed == nullptr) {
    std::fputs("iictest-bench: the program touched the port before one was installed\n", stderr);
    std::abort();
  }
  return *Installed;
}

void PortClaim(uint16_t DataPort) { Port().claim(DataPort); }
void PortOut(uint16_t Port_, uint8_t Value) { Port().out(Port_, Value); }
uint8_t PortIn(uint16_t Port_) { return Port().in(Port_); }
