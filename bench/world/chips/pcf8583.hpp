// PCF8583 clock calendar with 256 x 8-bit RAM, at 7-bit addresses 0x50 and 0x51. It counts
// on the bench's simulated time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "bench/world/i2c_device.hpp"

class Pcf8583 : public I2cDevice {
 public:
  using Clock = std::function<uint64_t()>;        // simulated time in ns
  static constexpr uint64_t TickNs = 10'000'000;  // one hundredth of a second

  // stopped: a chip that keeps what is written and never counts.
  Pcf8583(uint8_t address7, bool stopped, Clock clock);

  bool answersTo(uint8_t address7) const override { return address7 == address7_; }
  bool addressed(bool read) override;
  bool received(uint8_t byte) override;
  uint8_t nextByte() override;

  // A register as it stands now, counted up to the present.
  uint8_t reg(uint8_t address);
  uint8_t pointer() const { return pointer_; }

 private:
  void catchUp();
  bool counting() const;
  void tick();
  bool countHours();
  void countDay();

  uint8_t address7_;
  bool stopped_;
  Clock clock_;
  uint64_t lastTickNs_ = 0;
  bool pointerNext_ = false;  // the next byte written sets the pointer
  uint8_t pointer_ = 0;
  std::array<uint8_t, 256> regs_{};
};
