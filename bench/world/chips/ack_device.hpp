// The simplest device: it acknowledges its address and every byte written to it (or only the
// first few of each write, where it takes no more), and sends 0xFF when read.
#pragma once

#include "bench/world/i2c_device.hpp"

class AckDevice : public I2cDevice {
 public:
  // takes: how many bytes of a write it acknowledges; negative, every one.
  explicit AckDevice(uint8_t address7, int takes = -1) : address7_(address7), takes_(takes) {}

  bool answersTo(uint8_t address7) const override { return address7 == address7_; }
  bool addressed(bool) override {
    received_ = 0;
    return true;
  }
  bool received(uint8_t) override { return takes_ < 0 || received_++ < takes_; }
  uint8_t nextByte() override { return 0xFF; }

 private:
  uint8_t address7_;
  int takes_;
  int received_ = 0;
};
