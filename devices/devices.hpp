// One interactive test per chip kind; each takes the address at which its chip answered.
#pragma once

#include "bus/bus.hpp"

void TestExpander(BusAddress Address);   // PCF8574 8-bit I/O expander
void TestConverter(BusAddress Address);  // PCF8591 8-bit A/D and D/A converter
void TestClock(BusAddress Address);      // PCF8583 clock calendar with 256 x 8-bit RAM
