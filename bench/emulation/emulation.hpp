// The bench inside a shipped program's own process. Preloaded into it, this library builds the
// simulated world from the options the bench hands it, serves every in and out instruction
// that the processor refuses the program, and answers the calls by which the program gains its
// port (ioperm, or the kernel's printer-port device) and reads the local time.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "bench/command_line.hpp"
#include "bench/emulation/ppdev_driver.hpp"
#include "bench/world/world.hpp"

struct Emulation;

// Called at each access to a register, by an instruction or an ioctl: the first one notes what
// privilege the program still holds.
void NoteAccess(Emulation& emulation);

struct Emulation {
  explicit Emulation(const CommandLine& options)
      : line(options),
        world(options.world),
        ppdev(world.port(), options.world.port == PortKind::Bidirectional,
              options.systemFault == SystemFault::PpdevHeld) {
    ppdev.watch([this] { NoteAccess(*this); });
  }

  CommandLine line;
  World world;
  std::bitset<65536> permitted;  // the ports that ioperm has opened to the program
  uint64_t traps = 0;            // in and out instructions served
  // The capability sets the program held when it first touched a register, as text; empty
  // until then.
  std::string capabilitiesAtFirstAccess;
  PpdevDriver ppdev;  // behind /dev/parport0
  int ppdevFd = -1;   // the program's open /dev/parport0, if any
};

// This process's emulation, or nullptr when the library runs without the bench.
Emulation* ActiveEmulation();
