// The bench's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/world/world.hpp"

// What the simulated system grants a program: direct port access and the kernel's printer-port
// device (/dev/parport0 at 0x378), only the device, or neither.
enum class Grant { Direct, Ppdev, None };

// Faults of the system a program runs on; several may be given at once.
enum class SystemFault : unsigned {
  Lockdown = 1,         // the kernel is locked down: ioperm is refused even to root
  NoPortIo = 2,         // a kernel without port I/O for programs: ioperm says ENOSYS
  NoParport = 4,        // the kernel's one printer port is at 0x278, none at 0x378
  PpdevUnloaded = 8,    // the port is known, but without the ppdev module there is no /dev/parport0
  PpdevDenied = 16,     // /dev/parport0 may not be opened
  PpdevHeld = 32,       // another program holds the port and never lets go
  I2cDevUnloaded = 64,  // without the i2c-dev module there is no /dev/i2c-N
  I2cDenied = 128,      // /dev/i2c-N may not be opened
  SmbusOnly = 256,      // the adapter does SMBus commands alone, no plain I2C transfers
  I2cTimeout = 512,     // the adapter answers every transfer with ETIMEDOUT
};

struct SystemFaults {
  unsigned bits = 0;
  bool has(SystemFault fault) const { return (bits & static_cast<unsigned>(fault)) != 0; }
};

struct CommandLine {
  WorldConfig world;
  std::optional<bool> senseOnData;  // --sense: true for data, false for ctrl
  // The program to run on the bench and its arguments (-- PROGRAM ARG..., or --program PATH);
  // empty for the program linked into the bench.
  std::vector<std::string> program;
  Grant grant = Grant::Direct;
  SystemFaults faults;
  unsigned i2cBus = 1;  // the kernel adapter is /dev/i2c-N
  bool help = false;
  bool version = false;
  bool stats = false;
  std::string trace;  // the file to write the trace to, if any
  std::string error;  // not empty: a usage error, in one line
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char* const UsageText;
extern const char* const VersionText;

// The longest --access-ns: at it every transfer to the clock calendar still fits in one of its
// hundredths, as on any real bus.
inline constexpr uint64_t LongestAccessNs = 20'000;
// The kernel adapter's numbers and half periods that the bench offers: 1 µs is beyond fast mode,
// 50 µs is 10 kHz.
inline constexpr unsigned LargestI2cBus = 1023;
inline constexpr unsigned LongestUdelayUs = 100;
