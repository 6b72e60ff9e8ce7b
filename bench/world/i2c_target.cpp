#include "bench/world/i2c_target.hpp"

#include <cstdio>

I2cTarget::I2cTarget(I2cDevice* device, std::string* log) : device_(device), log_(log) {}

void I2cTarget::lines(bool scl, bool sda) {
  const bool sclWas = scl_, sdaWas = sda_;
  scl_ = scl;
  sda_ = sda;
  if (scl && sclWas && sda != sdaWas) {
    // SDA moving while SCL is high is a condition, never data.
    if (sda)
      stop();
    else
      start();
  } else if (scl && !sclWas) {
    clockRose(sda);
  } else if (!scl && sclWas) {
    clockFell();
  }
}

void I2cTarget::start() {
  note(inTransfer_ ? "Sr" : "S");
  endDeviceTransfer();
  inTransfer_ = true;
  phase_ = Phase::Bits;
  isAddress_ = true;
  bits_ = 0;
  pull_ = false;
}

void I2cTarget::stop() {
  if (!inTransfer_) return;  // a STOP outside any transfer ends nothing
  note("P");
  endDeviceTransfer();
  inTransfer_ = false;
  phase_ = Phase::Idle;
  pull_ = false;
}

void I2cTarget::endDeviceTransfer() {
  if (mine_) device_->ended();
  mine_ = false;
}

// SCL rises: every target samples SDA now.
void I2cTarget::clockRose(bool sda) {
  if (phase_ == Phase::Bits && bits_ < 8) {
    shift_ = static_cast<uint8_t>(shift_ << 1 | (sda ? 1 : 0));
    if (++bits_ == 8) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", shift_);
      note(hex);
      if (isAddress_) read_ = (shift_ & 1) != 0;
    }
  } else if (phase_ == Phase::Ack) {
    acked_ = !sda;
    note(acked_ ? "A" : "N");
  }
}

// SCL falls: the only moment a target changes what it does to SDA.
void I2cTarget::clockFell() {
  if (phase_ == Phase::Bits) {
    if (bits_ == 8)
      byteClocked();
    else if (mine_ && read_ && !isAddress_)
      pull_ = (sending_ & (0x80 >> bits_)) == 0;
  } else if (phase_ == Phase::Ack) {
    ackClocked();
  }
}

// The eighth bit is over; the acknowledge clock comes next.
void I2cTarget::byteClocked() {
  phase_ = Phase::Ack;
  if (isAddress_) {
    mine_ = device_ != nullptr && acksLeft_ != 0 && device_->answersTo(shift_ >> 1) &&
            device_->addressed(read_);
    if (mine_ && acksLeft_ > 0) --acksLeft_;
    pull_ = mine_;
  } else if (!read_) {
    pull_ = mine_ && device_->received(shift_);
  } else {
    pull_ = false;  // the master acknowledges a byte it read
  }
}

// The acknowledge clock is over: after a not-acknowledge the transfer is over for the target
// until the next START or STOP; otherwise the next byte begins.
void I2cTarget::ackClocked() {
  pull_ = false;
  if (!acked_) {
    phase_ = Phase::Ignore;
    return;
  }
  phase_ = Phase::Bits;
  isAddress_ = false;
  bits_ = 0;
  if (mine_ && read_) {
    sending_ = device_->nextByte();
    pull_ = (sending_ & 0x80) == 0;
  }
}

void I2cTarget::note(const std::string& event) {
  if (log_ == nullptr) return;
  if (!log_->empty()) *log_ += ' ';
  *log_ += event;
}
