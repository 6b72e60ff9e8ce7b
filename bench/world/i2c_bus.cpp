#include "bench/world/i2c_bus.hpp"

void I2cBus::pullScl(Master master, bool low) {
  sclPulled_[static_cast<int>(master)] = low;
  settle();
}

void I2cBus::pullSda(Master master, bool low) {
  sdaPulled_[static_cast<int>(master)] = low;
  settle();
}

void I2cBus::holdSdaLow(bool low) {
  held_ = low;
  settle();
}

// One input changed, so at most one line moves; the targets answer an SCL edge by moving
// SDA while SCL is low, which is then passed on as a change of its own.
void I2cBus::settle() {
  for (;;) {
    bool sda = !(sdaPulled_[0] || sdaPulled_[1] || held_);
    for (const I2cTarget* target : targets_) sda = sda && !target->pullsSdaLow();
    const bool scl = !(sclPulled_[0] || sclPulled_[1]);
    if (scl != scl_)
      scl_ = scl;
    else if (sda != sda_)
      sda_ = sda;
    else
      return;
    for (I2cTarget* target : targets_) target->lines(scl_, sda_);
    for (const Watcher& watcher : watchers_) watcher(scl_, sda_);
  }
}
