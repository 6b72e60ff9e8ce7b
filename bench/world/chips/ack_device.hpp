// The simplest device: it acknowledges its address and every byte written to it, and sends
// 0xFF when read.
#pragma once

#include "bench/world/i2c_device.hpp"

class AckDevice : public I2cDevice {
 public:
  explicit AckDevice(uint8_t address7) : address7_(address7) {}

  bool answersTo(uint8_t address7) const override { return address7 == address7_; }
  bool addressed(bool) override { return true; }
  bool received(uint8_t) override { return true; }
  uint8_t nextByte() override { return 0xFF; }

 private:
  uint8_t address7_;
};
