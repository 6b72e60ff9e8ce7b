// I²C signalling on the line states: conditions, bits and bytes. Private to the bus (and its
// tests); the rest of the program talks through BusWrite and BusRead.
#pragma once

#include "bus/bus.hpp"

void StartCondition();
void StopCondition();
void SendBit(bool Bit);
int ReceiveBit();
// Returns the acknowledge bit: 0 acknowledged, 1 not.
int SendAddress(BusAddress Address, int Direction);
uint8_t ReceiveByte(bool Last);
bool SendMessage(BusAddress Address, const BusMessage& Message, bool WithStart, bool WithStop);
