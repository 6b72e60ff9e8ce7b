#include "bench/world/bit_banging_master.hpp"

#include <linux/i2c.h>

#include <cerrno>

BitBangingMaster::BitBangingMaster(I2cBus& bus, unsigned udelayUs) : bus_(bus), udelay_(udelayUs) {}

// A line set now changes now; the wait after it is what moves time on.
void BitBangingMaster::setSda(bool high) {
  sdaReleased_ = high;
  bus_.changeAt(bus_.nowNs());
  if (watcher_) watcher_(sclReleased_, sdaReleased_);
  bus_.pullSda(Master::Adapter, !high);
}

void BitBangingMaster::setScl(bool high) {
  sclReleased_ = high;
  bus_.changeAt(bus_.nowNs());
  if (watcher_) watcher_(sclReleased_, sdaReleased_);
  bus_.pullScl(Master::Adapter, !high);
}

void BitBangingMaster::wait(unsigned us) { bus_.passTime(uint64_t{us} * 1000); }

void BitBangingMaster::sdaLow() {
  setSda(false);
  wait((udelay_ + 1) / 2);
}

void BitBangingMaster::sdaHigh() {
  setSda(true);
  wait((udelay_ + 1) / 2);
}

void BitBangingMaster::sclLow() {
  setScl(false);
  wait(udelay_ / 2);
}

// SCL is let go and must be seen high: a chip may stretch the clock. Nothing else moves while
// a transfer runs, so a line still low now stays low for the whole timeout.
int BitBangingMaster::sclHigh() {
  setScl(true);
  if (!bus_.scl()) {
    bus_.passTime(SclTimeoutNs);
    return -ETIMEDOUT;
  }
  wait(udelay_);
  return 0;
}

// SCL and SDA are high here.
void BitBangingMaster::start() {
  setSda(false);  // SDA falls while SCL is high: START
  wait(udelay_);
  sclLow();
}

// SCL is low here.
void BitBangingMaster::repeatedStart() {
  sdaHigh();
  sclHigh();
  setSda(false);
  wait(udelay_);
  sclLow();
}

// SCL is low here.
void BitBangingMaster::stop() {
  sdaLow();
  sclHigh();
  setSda(true);  // SDA rises while SCL is high: STOP
  wait(udelay_);
}

// 1 acknowledged, 0 not, or -ETIMEDOUT. SCL is low before and after.
int BitBangingMaster::sendByte(uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    setSda(((byte >> bit) & 1) != 0);
    wait((udelay_ + 1) / 2);
    if (sclHigh() < 0) return -ETIMEDOUT;  // the target samples SDA as SCL rises
    sclLow();
  }
  sdaHigh();
  if (sclHigh() < 0) return -ETIMEDOUT;
  const int acknowledged = bus_.sda() ? 0 : 1;  // the target pulls SDA low to acknowledge
  sclLow();
  return acknowledged;
}

// The byte, or -ETIMEDOUT; the acknowledge is the caller's. SCL is low before and after.
int BitBangingMaster::receiveByte() {
  int byte = 0;
  sdaHigh();
  for (int bit = 0; bit < 8; ++bit) {
    if (sclHigh() < 0) return -ETIMEDOUT;
    byte = byte * 2 + (bus_.sda() ? 1 : 0);
    setScl(false);
    wait(bit == 7 ? udelay_ / 2 : udelay_);
  }
  return byte;
}

// An address not acknowledged is sent again after a STOP and a START, tries more times.
int BitBangingMaster::tryAddress(uint8_t address, int tries) {
  int result = 0;
  for (int attempt = 0; attempt <= tries; ++attempt) {
    result = sendByte(address);
    if (result == 1 || attempt == tries) break;
    ++addressRetries_;
    stop();
    wait(udelay_);
    start();
  }
  return result;
}

int BitBangingMaster::sendBytes(const I2cMessage& message) {
  const bool nakOk = (message.flags & I2C_M_IGNORE_NAK) != 0;
  int written = 0;
  for (const uint8_t byte : message.bytes) {
    const int result = sendByte(byte);
    if (result > 0 || (nakOk && result == 0))
      ++written;
    else
      return result == 0 ? -EIO : result;
  }
  return written;
}

// SDA is high here.
int BitBangingMaster::acknowledge(bool ack) {
  if (ack) setSda(false);
  wait((udelay_ + 1) / 2);
  if (sclHigh() < 0) return -ETIMEDOUT;
  sclLow();
  return 0;
}

// Every byte read is acknowledged but the last. A block read learns its length from its
// first byte.
int BitBangingMaster::readBytes(I2cMessage& message) {
  size_t count = message.bytes.size();
  int read = 0;
  for (size_t at = 0; count > 0; ++at) {
    const int byte = receiveByte();
    if (byte < 0) break;
    message.bytes[at] = static_cast<uint8_t>(byte);
    ++read;
    --count;
    if (read == 1 && (message.flags & I2C_M_RECV_LEN) != 0) {
      if (byte <= 0 || byte > I2C_SMBUS_BLOCK_MAX) {
        if ((message.flags & I2C_M_NO_RD_ACK) == 0) acknowledge(false);
        return -EPROTO;
      }
      count += static_cast<size_t>(byte);
      message.bytes.resize(message.bytes.size() + static_cast<size_t>(byte));
    }
    if ((message.flags & I2C_M_NO_RD_ACK) == 0) {
      const int result = acknowledge(count > 0);
      if (result < 0) return result;
    }
  }
  return read;
}

int BitBangingMaster::sendAddress(const I2cMessage& message) {
  const bool nakOk = (message.flags & I2C_M_IGNORE_NAK) != 0;
  const int tries = nakOk ? 0 : retries;
  if ((message.flags & I2C_M_TEN) != 0) {
    // 11110 and the address's two high bits, then its low byte; a read turns round after a
    // repeated START with the first byte again.
    uint8_t first = static_cast<uint8_t>(0xF0 | ((message.address >> 7) & 0x06));
    if (tryAddress(first, tries) != 1 && !nakOk) return -ENXIO;
    if (sendByte(static_cast<uint8_t>(message.address & 0xFF)) != 1 && !nakOk) return -ENXIO;
    if ((message.flags & I2C_M_RD) != 0) {
      repeatedStart();
      first |= 0x01;
      if (tryAddress(first, tries) != 1 && !nakOk) return -EIO;
    }
    return 0;
  }
  uint8_t address = static_cast<uint8_t>(message.address << 1 | (message.flags & I2C_M_RD));
  if ((message.flags & I2C_M_REV_DIR_ADDR) != 0) address ^= 1;
  if (tryAddress(address, tries) != 1 && !nakOk) return -ENXIO;
  return 0;
}

int BitBangingMaster::transfer(std::vector<I2cMessage>& messages) {
  ++transfers_;
  int result = 0;
  start();
  size_t i = 0;
  for (; i < messages.size(); ++i) {
    I2cMessage& message = messages[i];
    const bool nakOk = (message.flags & I2C_M_IGNORE_NAK) != 0;
    if ((message.flags & I2C_M_NOSTART) == 0) {
      if (i > 0) {
        if ((messages[i - 1].flags & I2C_M_STOP) != 0) {
          stop();
          start();
        } else {
          repeatedStart();
        }
      }
      result = sendAddress(message);
      if (result != 0 && !nakOk) break;
    }
    result = (message.flags & I2C_M_RD) != 0 ? readBytes(message) : sendBytes(message);
    if (result < static_cast<int>(message.bytes.size())) {
      if (result >= 0) result = -EIO;
      break;
    }
  }
  if (i == messages.size()) result = static_cast<int>(i);
  stop();  // after every transfer, also a failed one
  return result;
}
