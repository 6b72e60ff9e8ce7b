// The PCF8574 has one port register: a written 1 gives a pin a weak pull-up only, so that
// something outside can pull it low; a written 0 drives it low. A read gives the pins' levels,
// bit n for pin Pn.
#include "devices/devices.hpp"
#include "driver/console.hpp"

static const BusMessage OnlyP4High = {1, {0x10}};
static const BusMessage AllHigh = {1, {0xFF}};

// One line for every pin that reads low, in pin order.
static void ReportPulledPins(uint8_t Port) {
  for (int16_t Pin = 0; Pin <= 7; ++Pin) {
    if ((Port & (1 << Pin)) != 0) continue;
    char Line[] = "You pulled P0 Low";
    Line[12] = static_cast<char>('0' + Pin);
    WriteLine(Line);
  }
}

void TestExpander(BusAddress Address) {
  // Should the read fail, the reply keeps this: every pin high, so no pin is reported pulled
  // low by a chip that said nothing.
  BusMessage Reply = {1, {0xFF}};
  WriteText("Testing PCF8574 8-bit I/O expander at ");
  WriteHex(Address);
  WriteLineEnd();
  WriteLineEnd();
  // Each round: the prompt, then Enter, then the transfer; the pins change only after Enter.
  WriteLine("P4 (Pin 9) should be low");
  WaitForEnter();
  BusWrite(Address, OnlyP4High);
  WriteLine("P4 (Pin 9) should be High");
  WaitForEnter();
  BusWrite(Address, AllHigh);  // all pins high: usable as inputs from now on
  WriteLine("Pull a pin low before continuing");
  WaitForEnter();
  BusRead(Address, Reply, 1);
  ReportPulledPins(Reply.Bytes[0]);
  WriteLineEnd();
}
