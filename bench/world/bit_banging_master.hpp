// The master of a Linux I²C adapter on the same two lines as the printer port: the kernel's
// bit-banging algorithm (i2c-algo-bit) over two open-drain GPIO lines, as an i2c-gpio adapter
// drives them, SCL readable. Its waits are the algorithm's udelay, in simulated time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bench/world/i2c_bus.hpp"

// One message of a transfer, as struct i2c_msg has it: the 7- or 10-bit address, the I2C_M_
// flags of <linux/i2c.h>, and the bytes to send or room for those to read (its length).
struct I2cMessage {
  uint16_t address = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> bytes;
};

class BitBangingMaster {
 public:
  static constexpr unsigned DefaultUdelayUs = 5;  // about 100 kHz: standard mode
  // How long the algorithm waits for SCL to rise before it gives up: i2c-gpio's HZ / 10.
  static constexpr uint64_t SclTimeoutNs = 100'000'000;
  static constexpr int DefaultRetries = 3;

  // udelayUs: half a clock period, in µs.
  BitBangingMaster(I2cBus& bus, unsigned udelayUs);

  // The algorithm's master_xfer: the messages joined by repeated STARTs and ended by a STOP,
  // also when one fails. Returns the number of messages, or a negative errno: -ENXIO for an
  // address not acknowledged, -EIO for a data byte, -ETIMEDOUT for SCL held low, -EPROTO for
  // a block length out of range. A message read with I2C_M_RECV_LEN grows by what it says.
  int transfer(std::vector<I2cMessage>& messages);

  // How often a not-acknowledged address is sent again; adapter-wide.
  int retries = DefaultRetries;

  // Told whenever the adapter pulls or releases a line, before the line moves: whether it
  // releases SCL and SDA.
  void watch(std::function<void(bool sclReleased, bool sdaReleased)> watcher) {
    watcher_ = std::move(watcher);
  }
  bool sclReleased() const { return sclReleased_; }
  bool sdaReleased() const { return sdaReleased_; }

  uint64_t transfers() const { return transfers_; }
  uint64_t addressRetries() const { return addressRetries_; }

 private:
  void setSda(bool high);
  void setScl(bool high);
  void wait(unsigned us);
  void sdaLow();
  void sdaHigh();
  void sclLow();
  int sclHigh();
  void start();
  void repeatedStart();
  void stop();
  int sendByte(uint8_t byte);
  int receiveByte();
  int tryAddress(uint8_t address, int tries);
  int sendBytes(const I2cMessage& message);
  int acknowledge(bool ack);
  int readBytes(I2cMessage& message);
  int sendAddress(const I2cMessage& message);

  I2cBus& bus_;
  unsigned udelay_;
  bool sclReleased_ = true, sdaReleased_ = true;
  std::function<void(bool, bool)> watcher_;
  uint64_t transfers_ = 0, addressRetries_ = 0;
};
