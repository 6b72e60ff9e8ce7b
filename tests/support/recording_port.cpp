/*
 * Serves as the installed port for as long as it exists, logging each access in order and
 * answering reads from the scripted levels; destruction installs null in its place.
 */
#include "support/recording_port.hpp"

#include <cstdio>

RecordingPort::RecordingPort() { InstallPort(this); }
RecordingPort::~RecordingPort() { InstallPort(nullptr); }

uint8_t RecordingPort::in(uint16_t port) {
  // A read is logged with value 0, which trace shows as a question mark.
  accesses.push_back({false, port, 0});
  int level = 1;
  if (!sdaLevels.empty()) {
    level = sdaLevels.front();
    sdaLevels.pop_front();
  }
  // The data register shows SDA on bit 0; the control register shows it inverted on bit 1.
  if ((port & 3) == 0) return level ? 0xFF : 0xFE;
  return level ? 0xF0 : 0xF2;
}

std::string RecordingPort::trace(uint16_t base) const {
  std::string text;
  for (const Access& access : accesses) {
    if (!text.empty()) text += ' ';
    // With base 0x378, a write of FF to 0x378 gives dFF, a read of 0x37A gives c?, and a read of
    // 0x379 gives !?.
    text += access.port == base ? 'd' : access.port == base + 2 ? 'c' : '!';
    char value[4];
    std::snprintf(value, sizeof value, "%02X", access.value);
    text += access.write ? value : "?";
  }
  return text;
}
