// The bus's lower layer: which register bit carries which line, the line states, reading SDA
// back, and the busy waits that are the bus's only timing. Private to the bus (and its tests).
#pragma once

#include <cstdint>

// One setting of the port: its control byte, then (unless control-only) its data byte.
// Control bits 4, 6 and 7 are set in every state; bit 2 is 0 (pin 16 low) and bit 3 is 0
// (pin 17 high) in every state but PortReleased. Data bits 1-7 are always 1.
struct LineState {
  uint8_t Control;
  uint8_t Data;
  bool ControlOnly;
};

// SCL is pin 1 (control bit 0, inverted); SDA is pin 14 (control bit 1, inverted) and pin 2
// (data bit 0) at once. Control bit 5 set turns a bidirectional port's data lines to inputs.
inline constexpr LineState SclHighSdaHigh{0xD0, 0xFF, false};
inline constexpr LineState SclHighSdaLow{0xD2, 0xFE, false};
inline constexpr LineState SclLowSdaHigh{0xD1, 0xFF, false};
inline constexpr LineState SclLowSdaLow{0xD3, 0xFE, false};
inline constexpr LineState SclHighSdaInput{0xF0, 0xFF, false};
// Pin 14 low, D0 left at the 0xFF that every operation leaves in the data register.
inline constexpr LineState SclLowSdaLowControlOnly{0xD3, 0xFF, true};
inline constexpr LineState PortReleased{0xFF, 0xFF, true};

extern uint16_t ControlPort;
extern uint16_t DataPort;
extern int16_t WaitCount;
extern int16_t LongWaitCount;
extern bool SenseOnData;

// Control byte first, then the data byte, back to back.
void Drive(const LineState& State);

// 1 while SDA is high, 0 while it is low: one read of the register the build senses on.
int SenseSda();

void ShortWait();
void LongWait();
