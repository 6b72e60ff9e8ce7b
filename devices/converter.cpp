// The PCF8591 takes a control byte, then D/A codes, in a write. In a read it sends first the
// result of its previous conversion, and starts a conversion of the selected channel at each
// acknowledge: of two bytes read, the second is a fresh conversion.
#include <cstdio>

#include "devices/devices.hpp"
#include "driver/console.hpp"

// Control byte 0x40: analogue output on, four single-ended inputs, no auto-increment,
// channel 0 (AIN0). Then D/A code 0x66, which is 2.00 V on the 5 V scale of 255 steps.
static const BusMessage SetUp = {2, {0x40, 0x66}};

void TestConverter(BusAddress Address) {
  // Should the read fail, the reply keeps what the bus gives when nobody drives SDA: all ones.
  BusMessage Reply = {2, {0xFF, 0xFF}};
  WriteText("Testing PCF8591 8-bit A/D and D/A Converter at ");
  WriteHex(Address);
  WriteLineEnd();
  WriteLineEnd();
  BusWrite(Address, SetUp);  // the output is already set while the user reads the prompt
  WriteLine("Aout (Pin 15) should be 2.0 Volts");
  WaitForEnter();
  BusRead(Address, Reply, 2);
  const uint16_t Product = static_cast<uint16_t>(Reply.Bytes[1] * 5);
  char Line[40];
  std::snprintf(Line, sizeof Line, "Ain0 (Pin 1) is %2.2f Volts", Product / 255.0);
  WriteLine(Line);
  WaitForEnter();
}
