// The simulated system that every process of a program runs on: the world, with the kernel's
// drivers for its printer port (ppdev) and its I²C adapter (i2c-dev). It answers each request
// that a process sends through the channel, and keeps the run's figures.
#pragma once

#include <string>

#include "bench/channel.hpp"
#include "bench/command_line.hpp"
#include "bench/emulation/i2c_dev_driver.hpp"
#include "bench/emulation/ppdev_driver.hpp"
#include "bench/world/world.hpp"

class SimulatedSystem {
 public:
  explicit SimulatedSystem(const CommandLine& line);

  World& world() { return world_; }
  const World& world() const { return world_; }
  // What every process of the program knows of the system without asking. program: the
  // program's own file; runsFrom: what /proc/self/exe reads of the copy it runs from, if it does.
  SystemSetup setup(const std::string& program, const std::string& runsFrom) const;

  // Answers the request that server.wait() gave.
  void serve(ChannelServer& server);

  // The program's own process started the emulation.
  bool emulated() const { return emulated_; }
  // What a process did that the bench does not serve, as "iictest-data: read of port 0x080,
  // which ioperm did not open to it"; empty while everything was served.
  const std::string& unserved() const { return unserved_; }

  // The lines that follow the world's figures: instructions trapped, the capabilities held at
  // the first port access, the printer-port device's ioctls, the I²C device's calls.
  std::string figures() const;

 private:
  int64_t parportOpen();
  int64_t portAccess(const RequestHead& request);
  void noteCapabilities(const RequestHead& request);

  CommandLine line_;
  World world_;
  PpdevDriver ppdev_;
  I2cDevDriver i2cDev_;
  bool emulated_ = false;
  bool parportOpen_ = false;
  uint64_t traps_ = 0;
  std::string capabilitiesAtFirstAccess_;
  std::string unserved_;
};
