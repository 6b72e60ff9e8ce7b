// The two wired-AND lines with their pull-ups: a line is low while anything pulls it low. Two
// masters drive them, the printer port through its pins and the kernel's bit-banging adapter
// through its GPIO lines. Every change of a line goes to each target in turn, and then to the
// watchers. The bus also keeps the simulated time, which whoever drives the lines moves on.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bench/world/i2c_target.hpp"

enum class Master { Port, Adapter };

class I2cBus {
 public:
  using Watcher = std::function<void(bool scl, bool sda)>;

  // A target connected now sees the lines as they are, with no edge.
  void attach(I2cTarget& target) {
    target.connect(scl_, sda_);
    targets_.push_back(&target);
  }
  void watch(Watcher watcher) { watchers_.push_back(std::move(watcher)); }

  void pullScl(Master master, bool low);
  void pullSda(Master master, bool low);
  // Something outside holds SDA low (a fault on the bench).
  void holdSdaLow(bool low);

  bool scl() const { return scl_; }
  bool sda() const { return sda_; }

  // The present, in simulated ns; every line change from now on happens at changesAt.
  uint64_t nowNs() const { return nowNs_; }
  uint64_t changeNs() const { return changeNs_; }
  void passTime(uint64_t ns) { nowNs_ += ns; }
  void changeAt(uint64_t ns) { changeNs_ = ns; }

 private:
  void settle();

  std::vector<I2cTarget*> targets_;
  std::vector<Watcher> watchers_;
  bool sclPulled_[2] = {false, false}, sdaPulled_[2] = {false, false};
  bool held_ = false;
  bool scl_ = true, sda_ = true;
  uint64_t nowNs_ = 0, changeNs_ = 0;
};
