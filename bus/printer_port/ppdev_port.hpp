// The kernel's user-space printer-port device, ppdev (/dev/parportN): the way to the port where
// direct access is refused. It works under kernel lockdown and needs only the right to open the
// device (the group lp on Debian), and it shares the port politely with the printer driver.
#pragma once

#include <cstdint>

#include "bus/printer_port/port_refusal.hpp"

// Finds the kernel's port whose base is DataPort, opens its device and claims it, waiting for
// another holder at most PpdevClaimSeconds. The port must be able to read its data lines. On
// success the port is released and the device closed when the program exits, however it does.
bool PpdevClaim(uint16_t DataPort, PpdevAttempt& Attempt);

// One ioctl for each, as on the direct path one in or out: but a control write that also turns
// the data lines takes a second, since the kernel turns them only through PPDATADIR.
void PpdevOut(uint16_t Port, uint8_t Value);
uint8_t PpdevIn(uint16_t Port);
