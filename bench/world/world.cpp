/*
 * Puts one simulated I²C bus together: the printer port and the kernel adapter are both built on
 * bus_, then a listener and the configured devices are attached to it. Line changes reach the
 * timing figures through the bus's watcher, stamped with the bus's own time. Each device is a
 * model paired with the target that answers for it, and a slot keeps the pair.
 */
#include "bench/world/world.hpp"

#include "bench/world/chips/ack_device.hpp"
#include "bench/world/chips/pcf8574.hpp"
#include "bench/world/chips/pcf8583.hpp"
#include "bench/world/chips/pcf8591.hpp"

std::vector<DeviceSpec> TypicalDevices() {
  return {{"pcf8574", 0x40}, {"ack", 0x70}, {"pcf8591", 0x90}, {"pcf8583", 0xA0}};
}

// Specs carry write-form addresses while the models take 7-bit ones: 0xA0 becomes 0x50. A kind
// that matches none of the three names becomes an AckDevice, without an error.
static std::unique_ptr<I2cDevice> MakeDevice(const DeviceSpec& chip, const I2cBus& bus) {
  const uint8_t address7 = static_cast<uint8_t>(chip.address >> 1);
  if (chip.kind == "pcf8574") return std::make_unique<Pcf8574>(address7, chip.pins);
  if (chip.kind == "pcf8591") return std::make_unique<Pcf8591>(address7, chip.ain0);
  if (chip.kind == "pcf8583")
    return std::make_unique<Pcf8583>(address7, chip.stopped, [&bus] { return bus.nowNs(); });
  return std::make_unique<AckDevice>(address7, chip.takes);
}

World::World(const WorldConfig& config)
    : config_(config),
      port_(config.port, bus_, config.order, config.accessNs),
      adapter_(bus_, config.udelayUs),
      listener_(nullptr, &wire_) {
  // A fault that holds SDA low is there from the start: nobody sees it fall.
  bus_.holdSdaLow(config.sdaHeldLow);
  bus_.attach(listener_);
  for (const DeviceSpec& chip : config.devices)
    add(chip.address, MakeDevice(chip, bus_), chip.vanishAfter);
  bus_.watch([this](bool scl, bool sda) { timing_.lines(scl, sda, bus_.changeNs()); });
}

// The trace stamps the levels it finds now as time 0, so start it before the run.
void World::traceTo(std::FILE* file) {
  trace_ = std::make_unique<Trace>(file, port_, adapter_, bus_);
}

// The bus gets the target by reference and the target a bare pointer to the model; both live on
// the heap, so moving the slot leaves their addresses alone.
void World::add(uint8_t address, std::unique_ptr<I2cDevice> device, int vanishAfter) {
  Slot slot{address, std::move(device), nullptr};
  slot.target = std::make_unique<I2cTarget>(slot.device.get());
  if (vanishAfter >= 0) slot.target->vanishAfter(vanishAfter);
  bus_.attach(*slot.target);
  slots_.push_back(std::move(slot));
}

I2cDevice* World::device(uint8_t address) {
  for (Slot& slot : slots_)
    if (slot.address == address) return slot.device.get();
  return nullptr;
}

// Searches the configuration, so a device that came through add alone is not found here.
const DeviceSpec* World::bound(uint8_t address7) const {
  for (const DeviceSpec& chip : config_.devices)
    if (chip.bound && chip.address >> 1 == address7) return &chip;
  return nullptr;
}

std::string World::figures() const {
  char text[192];
  int length =
      std::snprintf(text, sizeof text, "port writes: %llu\nport reads: %llu\nbus time: %.3f ms\n",
                    static_cast<unsigned long long>(port_.writes()),
                    static_cast<unsigned long long>(port_.reads()), bus_.nowNs() / 1e6);
  if (adapter_.transfers() > 0)
    std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                  "adapter transfers: %llu, addresses sent again: %llu\n",
                  static_cast<unsigned long long>(adapter_.transfers()),
                  static_cast<unsigned long long>(adapter_.addressRetries()));
  return text + timing_.figures();
}
