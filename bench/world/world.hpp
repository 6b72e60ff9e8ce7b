// The simulated world a program runs in: the printer port and its adapter, the kernel's
// bit-banging I²C adapter on the same lines, the devices on the bus, a listener that records
// the wire, a trace if asked, and the figures of the run. It knows nothing of the program, nor
// of how the program's port accesses and transfers reach it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/world/bit_banging_master.hpp"
#include "bench/world/bus_timing.hpp"
#include "bench/world/calendar_time.hpp"
#include "bench/world/i2c_bus.hpp"
#include "bench/world/i2c_device.hpp"
#include "bench/world/i2c_target.hpp"
#include "bench/world/printer_port.hpp"
#include "bench/world/trace.hpp"

struct DeviceSpec {
  std::string kind;      // "ack", "pcf8574", "pcf8591", "pcf8583"
  uint8_t address;       // write form
  int vanishAfter = -1;  // answers its address this many times, then never again
  uint8_t pins = 0xFF;   // pcf8574: what the outside holds on P7..P0, 0 for a pin held low
  // pcf8591: what converting AIN0 gives; AOUT's code if not set
  std::optional<uint8_t> ain0 = std::nullopt;
  bool stopped = false;  // pcf8583: keeps what is written, never counts
  bool bound = false;    // a kernel driver holds the address: the system's, not the chip's
  int takes = -1;        // ack: the bytes of a write it acknowledges; negative, every one
};

struct WorldConfig {
  std::vector<DeviceSpec> devices;
  PortKind port = PortKind::Bidirectional;
  ChangeOrder order = ChangeOrder::FallsFirst;
  uint64_t accessNs = 1000;
  std::optional<CalendarTime> now;  // the local date and time; the system's if not set
  bool sdaHeldLow = false;          // something holds SDA low for the whole run
  unsigned udelayUs = BitBangingMaster::DefaultUdelayUs;  // the kernel adapter's half period
};

// The devices of the bench that runs when no --device is given.
std::vector<DeviceSpec> TypicalDevices();

class World {
 public:
  explicit World(const WorldConfig& config);
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const WorldConfig& config() const { return config_; }
  PrinterPort& port() { return port_; }
  const PrinterPort& port() const { return port_; }
  I2cBus& bus() { return bus_; }
  BitBangingMaster& adapter() { return adapter_; }
  const BitBangingMaster& adapter() const { return adapter_; }
  // Everything the bus carried, decoded: "S 41 A FF N P S 43 N ...".
  const std::string& wire() const { return wire_; }
  // The model behind the device at this write-form address, or nullptr.
  I2cDevice* device(uint8_t address);
  // The device a kernel driver holds at this 7-bit address, or nullptr.
  const DeviceSpec* bound(uint8_t address7) const;
  // Writes the run as a Value Change Dump to file, which stays the caller's.
  void traceTo(std::FILE* file);
  // Ends the trace at the present, where there is one.
  void endTrace() {
    if (trace_) trace_->end(bus_.nowNs());
  }
  // The reason the trace's first failed write gave, or 0.
  int traceError() const { return trace_ ? trace_->error() : 0; }
  // Puts a device of the caller's making on the bus.
  void add(uint8_t address, std::unique_ptr<I2cDevice> device, int vanishAfter = -1);
  // The figures of the run so far, a line each: port writes, port reads, bus time, the kernel
  // adapter's transfers where it made any, then the bus's timing against the standard-mode
  // limits.
  std::string figures() const;

 private:
  struct Slot {
    uint8_t address;
    std::unique_ptr<I2cDevice> device;
    std::unique_ptr<I2cTarget> target;
  };

  WorldConfig config_;
  I2cBus bus_;
  PrinterPort port_;
  BitBangingMaster adapter_;
  std::string wire_;
  I2cTarget listener_;
  std::vector<Slot> slots_;
  std::unique_ptr<Trace> trace_;
  BusTiming timing_;
};
