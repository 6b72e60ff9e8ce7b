// Port access on x86 Linux. Direct first, the fastest: ioperm opens the two registers to this
// process once, after which every access is a plain in or out instruction, with no system
// call. Where the kernel refuses that, iictest-data goes through the kernel's printer-port
// device; iictest-ctrl can't, since that device can't read the control register's pins.
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "bus/printer_port/port.hpp"
#include "bus/printer_port/port_refusal.hpp"
#include "bus/printer_port/ppdev_port.hpp"

static bool ThroughPpdev;

// Once the registers are the program's, it needs no privilege for the rest of the run: the
// port permission and the open device stay with the process, every capability goes.
static void DropCapabilities() {
  __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct None[2]{};
  syscall(SYS_capset, &Header, None);
}

void PortClaim(uint16_t DataPort) {
  const uint16_t Control = static_cast<uint16_t>(DataPort + 2);
  // The status register between them stays closed.
  if (ioperm(DataPort, 1, 1) == 0 && ioperm(Control, 1, 1) == 0) {
    DropCapabilities();
    return;
  }
  const int DirectError = errno;
  PpdevAttempt Ppdev{PpdevWillNotDo, 0, "", ""};
#if IICTEST_SENSE_ON_DATA
  ThroughPpdev = PpdevClaim(DataPort, Ppdev);
  if (ThroughPpdev) {
    DropCapabilities();
    return;
  }
#endif
  RefusePort(DataPort, DirectError, Ppdev);
}

void PortOut(uint16_t Port, uint8_t Value) {
  if (ThroughPpdev)
    PpdevOut(Port, Value);
  else
    outb(Value, Port);
}

uint8_t PortIn(uint16_t Port) { return ThroughPpdev ? PpdevIn(Port) : inb(Port); }
