// Port access on x86 Linux: ioperm opens the two registers to this process once, after which
// every access is a plain in or out instruction, with no system call.
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/port.hpp"

static bool Open(uint16_t Port) { return ioperm(Port, 1, 1) == 0; }

void PortClaim(uint16_t DataPort) {
  const uint16_t Control = static_cast<uint16_t>(DataPort + 2);
  if (Open(DataPort) && Open(Control)) return;
  // Without CAP_SYS_RAWIO ioperm says EPERM; under kernel lockdown it says so even to root.
  char Report[512];
  const int Length = std::snprintf(
      Report, sizeof Report,
      "%s: cannot reach the printer port at 0x%03X (registers 0x%03X and 0x%03X): %s; "
      "run it as root or give it the CAP_SYS_RAWIO capability "
      "(setcap cap_sys_rawio+ep %s), on a kernel that is not locked down\n",
      program_invocation_short_name, DataPort, DataPort, Control, std::strerror(errno),
      program_invocation_short_name);
  if (Length > 0) {
    [[maybe_unused]] const ssize_t Ignored = write(STDERR_FILENO, Report, std::strlen(Report));
  }
  std::exit(3);
}

void PortOut(uint16_t Port, uint8_t Value) { outb(Value, Port); }

uint8_t PortIn(uint16_t Port) { return inb(Port); }
