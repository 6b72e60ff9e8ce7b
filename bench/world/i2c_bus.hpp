// The adapter's two wired-AND lines with their pull-ups: a line is low while anything pulls it
// low. Every change of a line goes to each target in turn, and then to the watchers.
#pragma once

#include <functional>
#include <vector>

#include "bench/world/i2c_target.hpp"

class I2cBus {
 public:
  using Watcher = std::function<void(bool scl, bool sda)>;

  // A target connected now sees the lines as they are, with no edge.
  void attach(I2cTarget& target) {
    target.connect(scl_, sda_);
    targets_.push_back(&target);
  }
  void watch(Watcher watcher) { watchers_.push_back(std::move(watcher)); }

  // What the port's pins do to the lines: pin 1 pulls SCL; pin 14 and D0 pull SDA.
  void masterPullsScl(bool low);
  void masterPullsSda(bool low);
  // Something outside holds SDA low (a fault on the bench).
  void holdSdaLow(bool low);

  bool scl() const { return scl_; }
  bool sda() const { return sda_; }

 private:
  void settle();

  std::vector<I2cTarget*> targets_;
  std::vector<Watcher> watchers_;
  bool masterScl_ = false, masterSda_ = false, held_ = false;
  bool scl_ = true, sda_ = true;
};
