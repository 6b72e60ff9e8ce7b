// The kernel's ppdev driver over a PC printer port (parport_pc), as a program sees it through
// the ioctls of /dev/parportN: register access with the driver's own rules, a copy of the
// control register kept in software, and claiming and releasing the port.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "bench/world/printer_port.hpp"

class PpdevDriver {
 public:
  // canReadData: the port can turn its data lines to inputs (PARPORT_MODE_TRISTATE). held:
  // another program holds the port and never lets go of it.
  PpdevDriver(PrinterPort& port, bool canReadData, bool held);

  // A claim of a port that another program holds sleeps until that program lets go, which
  // it never does, or until a signal comes, when it fails with EINTR.
  static constexpr int SleepsUntilSignal = 1;

  // An ioctl on the open device: 0, or -1 with errno set, as the kernel answers; or
  // SleepsUntilSignal.
  int ioctl(unsigned long request, void* argument);
  // The device closed: a claim still held is released.
  void close();

  // "ppdev ioctls: PPCLAIM 1, PPWDATA ..." and the device's opens and closes, a line each.
  std::string figures() const;
  void opened() { ++opens_; }
  bool used() const { return opens_ > 0; }
  // Told before each access of the program's to a register.
  void watch(std::function<void()> watcher) { watcher_ = std::move(watcher); }

 private:
  int registerAccess(unsigned long request, void* argument);
  void frobControl(uint8_t mask, uint8_t value);
  void writeControl(uint8_t value);

  PrinterPort& port_;
  bool held_;
  uint8_t writable_;  // the control bits the port lets software set
  uint8_t control_;   // the driver's copy of the control register
  uint8_t saved_;     // what the next claim restores
  bool claimed_ = false;
  std::map<std::string, uint64_t> ioctls_;
  uint64_t opens_ = 0, closes_ = 0;
  uint8_t modes_;
  std::function<void()> watcher_;
};
