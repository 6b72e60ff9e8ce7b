// The linked bench's side of the port seam: PortClaim, PortOut and PortIn go to whatever port
// the bench or a test has installed.
#pragma once

#include "bench/world/port_device.hpp"

// The port that the program's accesses reach from now on; nullptr removes it.
void InstallPort(PortDevice* device);
