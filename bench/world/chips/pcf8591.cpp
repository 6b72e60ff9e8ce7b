#include "bench/world/chips/pcf8591.hpp"

namespace {

constexpr uint8_t OutputEnable = 0x40, AutoIncrement = 0x04;

int InputMode(uint8_t control) { return (control >> 4) & 3; }

// A differential input converts to the difference in two's complement.
uint8_t Difference(uint8_t plus, uint8_t minus) {
  int difference = plus - minus;
  if (difference > 127) difference = 127;
  if (difference < -128) difference = -128;
  return static_cast<uint8_t>(difference);
}

}  // namespace

bool Pcf8591::addressed(bool read) {
  controlNext_ = !read;
  return true;
}

// The first byte of a write is the control byte; every later one is a D/A code.
bool Pcf8591::received(uint8_t byte) {
  if (controlNext_) {
    control_ = byte;
    channel_ = (byte & 3) % channels();
    controlNext_ = false;
  } else {
    dac_ = byte;
  }
  return true;
}

// Called at the trailing edge of each acknowledge clock of a read: the byte sent now is the
// previous result, and a conversion of the selected channel starts.
uint8_t Pcf8591::nextByte() {
  const uint8_t previous = result_;
  result_ = convert();
  if (control_ & AutoIncrement) channel_ = (channel_ + 1) % channels();
  return previous;
}

uint8_t Pcf8591::input(int ain) const {
  if (ain != 0) return 0x00;
  if (ain0_) return *ain0_;
  return (control_ & OutputEnable) ? dac_ : 0x00;
}

// The channels of each input programming: four single-ended inputs; three differential
// against AIN3; AIN0 and AIN1 single-ended with AIN2-AIN3; two differential pairs.
int Pcf8591::channels() const {
  static constexpr int Count[] = {4, 3, 3, 2};
  return Count[InputMode(control_)];
}

uint8_t Pcf8591::convert() const {
  switch (InputMode(control_)) {
    case 0: return input(channel_);
    case 1: return Difference(input(channel_), input(3));
    case 2: return channel_ < 2 ? input(channel_) : Difference(input(2), input(3));
    default: return Difference(input(2 * channel_), input(2 * channel_ + 1));
  }
}
