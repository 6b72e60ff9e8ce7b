// The bench's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/world/world.hpp"

// What the simulated system grants a shipped program (--program): direct port access, only the
// kernel's printer-port device (/dev/parport0 at 0x378), or neither.
enum class Grant { Direct, Ppdev, None };

// Faults of the system a shipped program runs on.
enum class SystemFault {
  None,
  Lockdown,       // the kernel is locked down: ioperm is refused even to root
  NoPortIo,       // a kernel without port I/O for programs: ioperm says ENOSYS
  NoParport,      // the kernel's one printer port is at 0x278, none at 0x378
  PpdevUnloaded,  // the port is known, but without the ppdev module there is no /dev/parport0
  PpdevDenied,    // /dev/parport0 may not be opened
  PpdevHeld,      // another program holds the port and never lets go
};

struct CommandLine {
  WorldConfig world;
  std::optional<bool> senseOnData;  // --sense: true for data, false for ctrl
  std::string program;              // --program: the shipped program to run instead
  Grant grant = Grant::Direct;
  SystemFault systemFault = SystemFault::None;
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
