// The bus through a Linux I²C adapter, /dev/i2c-N: the transfers of bus.hpp, each one
// I2C_RDWR of one message. The kernel's adapter drives the wire; the program only asks.
#pragma once

// The adapter the run is to use, as the user named it: a number, a /dev path, or the name of
// an adapter; and whether to go on without asking. Taken before BusInit, which opens it.
void ChooseI2cBus(const char* Bus, bool Yes);

// The status of a run the user did not let go on at the question: nothing was probed.
inline constexpr int NotConfirmedStatus = 5;
