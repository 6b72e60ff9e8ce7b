// PCF8574 8-bit quasi-bidirectional I/O expander, at 7-bit addresses 0x20 to 0x27.
#pragma once

#include "bench/world/i2c_device.hpp"

class Pcf8574 : public I2cDevice {
 public:
  static constexpr uint8_t PowerOnLatch = 0xFF;  // every pin a weak high, usable as an input

  // outside: the levels something outside holds on P7..P0; a 0 bit holds that pin low.
  Pcf8574(uint8_t address7, uint8_t outside) : address7_(address7), outside_(outside) {}

  bool answersTo(uint8_t address7) const override { return address7 == address7_; }
  bool addressed(bool) override { return true; }
  // Every acknowledged byte of a write is presented on the pins in turn.
  bool received(uint8_t byte) override {
    latch_ = byte;
    return true;
  }
  // Every byte of a read is the pins as they are now: a written 0 drives its pin low, a
  // written 1 reads whatever the outside holds.
  uint8_t nextByte() override { return pins(); }

  uint8_t latch() const { return latch_; }
  uint8_t pins() const { return static_cast<uint8_t>(latch_ & outside_); }
  void hold(uint8_t outside) { outside_ = outside; }

 private:
  uint8_t address7_;
  uint8_t outside_;
  uint8_t latch_ = PowerOnLatch;
};
