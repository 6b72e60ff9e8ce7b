// A line-level I²C target: an explicit state machine fed with every change of SCL and SDA. It
// decodes the transfers on the bus and, for the chip behind it, acknowledges and sends data by
// pulling SDA low, changing SDA only while SCL is low. Without a chip it only listens.
#pragma once

#include <cstdint>
#include <string>

#include "bench/world/i2c_device.hpp"

class I2cTarget {
 public:
  // The events it decodes go to log, if given, as "S 40 A 5A A P": S start, Sr repeated start,
  // P stop, A and N acknowledge and not, and each address or data byte in hex (an address in
  // write form with its direction bit).
  explicit I2cTarget(I2cDevice* device = nullptr, std::string* log = nullptr);

  // Acknowledges its address this many more times, then never again, as if unplugged.
  void vanishAfter(int acknowledges) { acksLeft_ = acknowledges; }

  // The levels the lines have when the target is connected: no edge, no event.
  void connect(bool scl, bool sda) {
    scl_ = scl;
    sda_ = sda;
  }
  // Both line levels after a change of one of them.
  void lines(bool scl, bool sda);
  bool pullsSdaLow() const { return pull_; }

 private:
  enum class Phase { Idle, Bits, Ack, Ignore };

  void start();
  void stop();
  void clockRose(bool sda);
  void clockFell();
  void byteClocked();
  void ackClocked();
  void note(const std::string& event);
  void endDeviceTransfer();

  I2cDevice* device_;
  std::string* log_;
  int acksLeft_ = -1;  // negative: no limit
  bool scl_ = true, sda_ = true;
  Phase phase_ = Phase::Idle;
  bool inTransfer_ = false;  // a START with no STOP since
  bool isAddress_ = false;   // the byte being clocked is the address
  bool read_ = false;        // the transfer's direction
  bool mine_ = false;        // the chip behind this target is the one addressed
  bool acked_ = false;       // the last acknowledge clock read low
  int bits_ = 0;
  uint8_t shift_ = 0;
  uint8_t sending_ = 0;  // the byte this target puts on SDA in a read
  bool pull_ = false;
};
