// A PC printer port with the adapter on it: the data register (base) and the control register
// (base + 2), their pins, and how they read back. Every access costs simulated time, the
// bus's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/world/i2c_bus.hpp"
#include "bench/world/port_device.hpp"

enum class PortKind {
  Bidirectional,  // control bit 5 turns the data lines to inputs
  Standard,       // the data lines are always driven from the latch
};

// What the port does to its pins: pins 1 and 14 pulled low or released, D0 (pin 2) high or
// low as latched, and whether the data lines are inputs.
struct PortPins {
  bool pin1Released, pin14Released, pin2High, dataInput;
};

// The order in which the two line changes of one write happen. Normally a pulled line falls
// before a released one rises (it falls fast, the other rises slowly through its pull-up),
// and SCL rises before SDA; Reversed swaps every such pair.
enum class ChangeOrder { FallsFirst, Reversed };

class PrinterPort : public PortDevice {
 public:
  static constexpr uint16_t Base = 0x378;

  PrinterPort(PortKind kind, I2cBus& bus, ChangeOrder order = ChangeOrder::FallsFirst,
              uint64_t accessNs = 1000);

  void claim(uint16_t dataPort) override;
  void out(uint16_t port, uint8_t value) override;
  uint8_t in(uint16_t port) override;

  uint64_t writes() const { return writes_; }
  uint64_t reads() const { return reads_; }
  uint64_t nowNs() const { return bus_.nowNs(); }
  // The time at which the current access began; line changes belong to it.
  uint64_t accessStartNs() const { return bus_.changeNs(); }
  uint64_t accessNs() const { return accessNs_; }
  uint8_t control() const { return control_; }
  uint8_t latch() const { return latch_; }
  bool dataLinesDriven() const;
  PortPins pins() const;
  // Told of the pins after each write, before the lines change.
  void watch(std::function<void(const PortPins&)> watcher) { pinWatcher_ = std::move(watcher); }
  // Every access outside the data and control registers, and every misuse that whoever drives
  // the port records, described.
  const std::vector<std::string>& faults() const { return faults_; }
  void recordFault(std::string fault) { faults_.push_back(std::move(fault)); }

 private:
  bool valid(uint16_t port, const char* what);
  void drivePins();

  PortKind kind_;
  I2cBus& bus_;
  ChangeOrder order_;
  uint64_t accessNs_;
  uint64_t writes_ = 0, reads_ = 0;
  uint8_t latch_ = 0xFF;
  uint8_t control_ = 0xC4;  // after reset: every open-collector pin released, data lines out
  bool sclPulled_ = false, sdaPulled_ = false;
  std::vector<std::string> faults_;
  std::function<void(const PortPins&)> pinWatcher_;
};
