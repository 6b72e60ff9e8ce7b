// The one line a program writes when it cannot reach its printer port: what was refused, the
// system's reason, and what would help. Then the program ends with status 3.
#pragma once

#include <cstdint>

// How the way through the kernel's printer-port device (/dev/parportN) failed, if it was tried.
enum PpdevFailure {
  PpdevNotTried,        // direct access was all there was to try
  PpdevWillNotDo,       // this build reads SDA on the control register, which ppdev can't read
  PpdevNoSupport,       // the kernel has no parallel-port support: no /proc/sys/dev/parport
  PpdevNoKernelPort,    // the kernel knows no printer port at this base
  PpdevNotLoaded,       // the port is known, but its /dev/parportN is not there
  PpdevDenied,          // /dev/parportN may not be opened
  PpdevHeld,            // another program holds the port and does not let go
  PpdevCannotReadData,  // the port can't turn its data lines to inputs
  PpdevOtherError,      // anything else, with its errno
};

struct PpdevAttempt {
  PpdevFailure Failure;
  int Error;        // errno, where the failure has one
  char Device[32];  // the device tried, such as /dev/parport0
  char Bases[64];   // where the kernel's ports are, if not at the base: "0x278, 0x3BC"
};

// DirectError is the errno of the refused ioperm.
[[noreturn]] void RefusePort(uint16_t DataPort, int DirectError, const PpdevAttempt& Ppdev);

// How long a claim of /dev/parportN waits for another program to let go of the port.
inline constexpr unsigned PpdevClaimSeconds = 5;
