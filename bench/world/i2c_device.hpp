// The narrow, byte-level face that a chip model shows the line-level target in front of it.
#pragma once

#include <cstdint>

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // Whether the chip sits at this 7-bit address.
  virtual bool answersTo(uint8_t address7) const = 0;
  // The master has sent the chip's address; true acknowledges it.
  virtual bool addressed(bool read) = 0;
  // A data byte written by the master; true acknowledges it.
  virtual bool received(uint8_t byte) = 0;
  // The next byte of a read, asked for at the trailing edge of the acknowledge clock before it
  // (the address acknowledge, then each master acknowledge).
  virtual uint8_t nextByte() = 0;
  // START or STOP: the chip's transfer is over.
  virtual void ended() {}
};
