// The bus master's public face: a single-master I²C bus, bit-banged through a PC printer port or
// driven by a Linux I²C adapter, whichever the program is linked with.
#pragma once

#include <cstdint>

// A device address in write form: the 7-bit I²C address shifted left by one. Bit 0 never
// reaches the wire; the transfers put the direction bit in its place.
using BusAddress = uint8_t;

// A byte string of 0 to 255 bytes. The message's byte 1 is Bytes[0].
struct BusMessage {
  uint8_t Length;
  uint8_t Bytes[255];
};

// Takes the port, clamps Speed to 1..16383 (saying so on the console) and leaves the bus idle.
// PortSelect 2 is the port at 0x278, 3 the one at 0x3BC, anything else the one at 0x378.
void BusInit(uint8_t PortSelect, int16_t Speed, bool SenseOnData);

// Lets go of the port's control lines; the last bus operation of a run.
void BusRelease();

// Sends Message to Address. True (failed) when the address or a data byte is not acknowledged;
// the transfer then ends without a STOP.
bool BusWrite(BusAddress Address, const BusMessage& Message);

// Reads Count bytes (0 to 255) from Address into Message. True (failed) when the address is not
// acknowledged, or Count is out of range; Message is then left as it was.
bool BusRead(BusAddress Address, BusMessage& Message, int16_t Count);

// The kernel driver that holds the device at Address, which must then not be touched: its
// name, or "" where the system does not say; nullptr where nothing holds it (as on a printer
// port, always).
const char* BusHolder(BusAddress Address);
