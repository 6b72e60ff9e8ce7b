#include "bench/world/printer_port.hpp"

#include <cstdio>

PrinterPort::PrinterPort(PortKind kind, I2cBus& bus, ChangeOrder order, uint64_t accessNs)
    : kind_(kind), bus_(bus), order_(order), accessNs_(accessNs) {}

void PrinterPort::claim(uint16_t) {}

bool PrinterPort::valid(uint16_t port, const char* what) {
  // The access's line changes happen as it begins; it ends accessNs later.
  bus_.changeAt(bus_.nowNs());
  bus_.passTime(accessNs_);
  if (port == Base || port == Base + 2) return true;
  char text[80];
  std::snprintf(text, sizeof text, "%s of 0x%03X, outside the data and control registers", what,
                port);
  faults_.emplace_back(text);
  return false;
}

void PrinterPort::out(uint16_t port, uint8_t value) {
  ++writes_;
  if (!valid(port, "write")) return;
  if (port == Base)
    latch_ = value;
  else
    control_ = value;
  drivePins();
}

uint8_t PrinterPort::in(uint16_t port) {
  ++reads_;
  if (!valid(port, "read")) return 0xFF;
  if (port == Base) {
    // Data lines switched to input show the pins: D0 is SDA, D1-D7 float high.
    if (!dataLinesDriven()) return bus_.sda() ? 0xFF : 0xFE;
    return latch_;
  }
  // Bits 0, 1 and 3 show pins 1, 14 and 17 inverted; bit 2 shows pin 16; 4 and 5 read as
  // written; 6 and 7 read 1. Pin 1 is SCL and pin 14 is SDA, whoever pulls them.
  return static_cast<uint8_t>(0xC0 | (control_ & 0x3C) | (bus_.scl() ? 0 : 0x01) |
                              (bus_.sda() ? 0 : 0x02));
}

PortPins PrinterPort::pins() const {
  return {(control_ & 0x01) == 0, (control_ & 0x02) == 0, (latch_ & 0x01) != 0, !dataLinesDriven()};
}

bool PrinterPort::dataLinesDriven() const {
  return kind_ == PortKind::Standard || (control_ & 0x20) == 0;
}

void PrinterPort::drivePins() {
  if (pinWatcher_) pinWatcher_(pins());
  const bool scl = (control_ & 0x01) != 0;  // pin 1 pulled low
  const bool sda = (control_ & 0x02) != 0 || (dataLinesDriven() && (latch_ & 0x01) == 0);
  const bool sclChanges = scl != sclPulled_, sdaChanges = sda != sdaPulled_;
  sclPulled_ = scl;
  sdaPulled_ = sda;
  if (!sclChanges && !sdaChanges) return;
  if (sclChanges != sdaChanges) {
    if (sclChanges) bus_.pullScl(Master::Port, scl);
    if (sdaChanges) bus_.pullSda(Master::Port, sda);
    return;
  }
  // Both change: a line that falls goes first; of two that rise (or fall), SCL goes first.
  bool sdaFirst = sda && !scl;
  if (order_ == ChangeOrder::Reversed) sdaFirst = !sdaFirst;
  if (sdaFirst) {
    bus_.pullSda(Master::Port, sda);
    bus_.pullScl(Master::Port, scl);
  } else {
    bus_.pullScl(Master::Port, scl);
    bus_.pullSda(Master::Port, sda);
  }
}
