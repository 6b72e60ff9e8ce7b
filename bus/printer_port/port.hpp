// The printer port's registers as the platform gives them to the bus. The programs link the
// x86 Linux implementation; the bench and the tests link the simulated port.
#pragma once

#include <cstdint>

// Gains access to the data register at DataPort and the control register at DataPort + 2.
// Where that can't be had, reports why on standard error and ends the program with status 3.
void PortClaim(uint16_t DataPort);

// One byte to or from an I/O address, at once, unbuffered and in program order.
void PortOut(uint16_t Port, uint8_t Value);
uint8_t PortIn(uint16_t Port);
