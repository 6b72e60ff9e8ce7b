// The linked bench's side of the port seam: PortClaim, PortOut and PortIn go to whatever port
// the bench or a test has installed.
#pragma once

#include "bench/world/port_device.hpp"

// The port that the program's accesses reach from now on; nullptr removes it.
void InstallPort(PortDevice* device);

// From now on SIGINT, SIGTERM and SIGHUP end the run through end, but never in the middle of a
// port access: the world and its trace are left whole. end does not return.
void EndOnSignals(void (*end)(int signal));
