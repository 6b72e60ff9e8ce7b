/*
 * Puts together the message for a printer port that can't be reached, from two failures: the errno
 * of the direct attempt and the record of the one through the kernel's device. RefusePort empties
 * a shared static buffer, then its helpers append to it, so the order of the calls is the order of
 * the words. Their text all goes through Add, which keeps the bound. The finished line goes out in
 * one write, and the process exits.
 */
#include "bus/printer_port/port_refusal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The line is built in one buffer and written at once. Every part has a bound (the program's
// name is clipped, a path is at most PATH_MAX), so the line always ends with its reason and
// its line end, however long the name.
static char Line[2 * PATH_MAX];
// Bytes of Line in use. The text isn't null-terminated, so this count alone says where it ends.
static size_t Length;

// Clips twice: to Most, then to the room left. One byte is held back for the line end, so text
// that doesn't fit is cut without a word and Length never passes sizeof Line - 1.
static void Add(const char* Text, size_t Most = sizeof Line) {
  size_t Count = std::strlen(Text);
  if (Count > Most) Count = Most;
  if (Count > sizeof Line - 1 - Length) Count = sizeof Line - 1 - Length;
  std::memcpy(Line + Length, Text, Count);
  Length += Count;
}

// Format must take exactly one unsigned argument; a result over 255 characters is cut.
static void AddPrinted(const char* Format, unsigned Value) {
  char Text[256];
  std::snprintf(Text, sizeof Text, Format, Value);
  Add(Text);
}

// The program's own file, as the advice names it.
static void AddOwnPath() {
  char Path[PATH_MAX];
  // readlink adds no terminator, hence the byte kept free for it.
  const ssize_t Got = readlink("/proc/self/exe", Path, sizeof Path - 1);
  Path[Got > 0 ? Got : 0] = '\0';
  Add(Got > 0 ? Path : program_invocation_name, PATH_MAX);
}

// The mode in brackets in /sys/kernel/security/lockdown ("none [integrity] confidentiality"),
// or nothing when the kernel is not locked down or does not say.
static bool LockdownMode(char* Mode, size_t Size) {
  const int File = open("/sys/kernel/security/lockdown", O_RDONLY | O_CLOEXEC);
  if (File < 0) return false;
  char Text[128];
  const ssize_t Got = read(File, Text, sizeof Text - 1);
  close(File);
  if (Got <= 0) return false;
  Text[Got] = '\0';
  const char* Open = std::strchr(Text, '[');
  const char* Close = Open != nullptr ? std::strchr(Open, ']') : nullptr;
  if (Close == nullptr) return false;
  // In "none [integrity] confidentiality" the brackets are at 5 and 15, so 15 - 5 - 1 = 9
  // characters are copied.
  const size_t Count = static_cast<size_t>(Close - Open - 1);
  // A mode as long as Size would leave no room for the terminator; it counts as not locked down.
  if (Count >= Size) return false;
  std::memcpy(Mode, Open + 1, Count);
  Mode[Count] = '\0';
  return std::strcmp(Mode, "none") != 0;
}

// Lockdown is looked for before the plain EPERM advice, since root or a capability would not help
// there. Error is a copy, so the file calls in LockdownMode can't change the reason printed.
static void AddDirectReason(int Error) {
  char Mode[32];
  if (Error == ENOSYS) {
    Add("this kernel offers programs no port I/O at all (ioperm: ");
    Add(std::strerror(Error));
    Add("), so neither root nor a capability would help");
  } else if (Error == EPERM && LockdownMode(Mode, sizeof Mode)) {
    Add("the kernel is locked down (");
    Add(Mode);
    Add("), and refuses port I/O even to root (ioperm: ");
    Add(std::strerror(Error));
    Add(")");
  } else if (Error == EPERM) {
    Add("direct port I/O needs root or the CAP_SYS_RAWIO capability (ioperm: ");
    Add(std::strerror(Error));
    Add("): run it as root, or give it the capability once with sudo setcap cap_sys_rawio+ep ");
    AddOwnPath();
  } else {
    Add("ioperm: ");
    Add(std::strerror(Error));
  }
}

// Each text opens with "; " because it continues the direct reason. The cases that print Device or
// Error rely on the caller having filled them in.
static void AddPpdevReason(const PpdevAttempt& Ppdev, uint16_t DataPort) {
  switch (Ppdev.Failure) {
    case PpdevNotTried: return;
    case PpdevWillNotDo:
      Add("; the kernel's /dev/parport device will not do for this build: it answers a read of "
          "the control register from its own copy of what was written, not from the pins, so "
          "SDA would read back as whatever the program drives (use iictest-data on a "
          "bidirectional port for that)");
      return;
    case PpdevNoSupport:
      Add("; and this kernel has no parallel-port support loaded (no /proc/sys/dev/parport), so "
          "no /dev/parport0 either: sudo modprobe parport_pc ppdev, where it has those modules");
      return;
    case PpdevNoKernelPort:
      if (Ppdev.Bases[0] == '\0') {
        AddPrinted("; and the kernel knows no printer port, none at 0x%03X (is the port enabled "
                   "in the firmware setup?)",
                   DataPort);
      } else {
        Add("; and the kernel's printer ports are at ");
        Add(Ppdev.Bases);
        AddPrinted(", none at 0x%03X (is that port enabled in the firmware setup?)", DataPort);
      }
      return;
    case PpdevNotLoaded:
      Add("; and ");
      Add(Ppdev.Device);
      Add(" is not there: the kernel's ppdev module is not loaded (sudo modprobe ppdev)");
      return;
    case PpdevDenied:
      Add("; and ");
      Add(Ppdev.Device);
      Add(" may not be opened (");
      Add(std::strerror(Ppdev.Error));
      Add("): sudo adduser $USER lp, then log in again");
      return;
    case PpdevHeld:
      Add("; and ");
      Add(Ppdev.Device);
      AddPrinted(
          " is held by another program (a printer driver or print service?), which did "
          "not let go of it within %u s",
          PpdevClaimSeconds);
      return;
    case PpdevCannotReadData:
      AddPrinted(
          "; and the port at 0x%03X cannot read its data lines, which iictest-data needs "
          "(set it to PS/2, EPP or ECP in the firmware setup, or use iictest-ctrl)",
          DataPort);
      return;
    case PpdevOtherError:
      Add("; and ");
      Add(Ppdev.Device);
      Add(": ");
      Add(std::strerror(Ppdev.Error));
      return;
  }
}

void RefusePort(uint16_t DataPort, int DirectError, const PpdevAttempt& Ppdev) {
  Length = 0;
  Add(program_invocation_short_name, 255);
  AddPrinted(": cannot reach the printer port at 0x%03X", DataPort);
  AddPrinted(" (registers 0x%03X", DataPort);
  // For 0x378 this prints 0x37A; 2u keeps the sum unsigned, as %X expects.
  AddPrinted(" and 0x%03X): ", DataPort + 2u);
  AddDirectReason(DirectError);
  AddPpdevReason(Ppdev, DataPort);
  // Without port I/O in the kernel, and without a way through its device, nothing will do on
  // this machine: the program can still be tried on the simulated one.
  if (DirectError == ENOSYS &&
      (Ppdev.Failure == PpdevWillNotDo || Ppdev.Failure == PpdevNoSupport)) {
    Add("; neither way can work on this machine, but the program can be tried on a simulated "
        "one: iictest-bench --program ");
    AddOwnPath();
  }
  // This takes the byte Add held back, so the index is in range even when the text was clipped.
  Line[Length++] = '\n';
  [[maybe_unused]] const ssize_t Ignored = write(STDERR_FILENO, Line, Length);
  std::exit(3);
}
