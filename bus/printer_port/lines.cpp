#include "bus/printer_port/lines.hpp"

#include "bus/bus.hpp"
#include "bus/printer_port/port.hpp"
#include "driver/console.hpp"

uint16_t ControlPort;
uint16_t DataPort;
int16_t WaitCount;
int16_t LongWaitCount;
bool SenseOnData;

void Drive(const LineState& State) {
  PortOut(ControlPort, State.Control);
  if (!State.ControlOnly) PortOut(DataPort, State.Data);
}

int SenseSda() {
  if (SenseOnData) return (PortIn(DataPort) & 0x01) != 0 ? 1 : 0;
  // The control register shows pin 14 inverted: bit 1 reads 1 while SDA is low.
  return (PortIn(ControlPort) & 0x02) == 0 ? 1 : 0;
}

// An empty counted loop. The empty asm makes the counter opaque to the optimiser, so every
// iteration runs at every optimisation level: these loops are all the timing the bus has.
static void Spin(int16_t Count) {
  for (int16_t I = 1; I <= Count; ++I) asm volatile("" : "+r"(I));
}

void ShortWait() { Spin(WaitCount); }
void LongWait() { Spin(LongWaitCount); }

void BusInit(uint8_t PortSelect, int16_t Speed, bool Sense) {
  if (Speed < 1) {
    WriteLine("Init speed too low, 1 assumed");
    Speed = 1;
  }
  if (Speed > 16383) {
    WriteLine("Init speed too high, 16383 assumed");
    Speed = 16383;
  }
  LongWaitCount = static_cast<int16_t>(2 * Speed);
  WaitCount = Speed;
  switch (PortSelect) {
    case 2: ControlPort = 0x27A; break;
    case 3: ControlPort = 0x3BE; break;
    default: ControlPort = 0x37A; break;
  }
  DataPort = static_cast<uint16_t>(ControlPort - 2);
  PortClaim(DataPort);
  Drive(SclHighSdaHigh);  // the bus is idle
  SenseOnData = Sense;
}

// Releases every control line; no STOP is driven and the data register is left alone.
void BusRelease() { Drive(PortReleased); }

// Nothing but the program drives a printer port.
const char* BusHolder(BusAddress) { return nullptr; }
