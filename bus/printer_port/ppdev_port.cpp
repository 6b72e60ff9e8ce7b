#include "bus/printer_port/ppdev_port.hpp"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int Device = -1;
static uint16_t DataRegister;
static bool DataLinesIn;  // as PPDATADIR last set them; a claim leaves them outputs

// The number N of the kernel's port whose base is DataPort. Its base-addr file holds the base
// and the high base in decimal, "888\t1912\n". Ports are numbered in the order the kernel found
// them, so 0x378 is usually, not always, parport0. The bases of the others go to Bases.
static int FindKernelPort(uint16_t DataPort, char (&Bases)[64]) {
  Bases[0] = '\0';
  for (int N = 0; N < 16; ++N) {
    char Path[64];
    std::snprintf(Path, sizeof Path, "/proc/sys/dev/parport/parport%d/base-addr", N);
    const int File = open(Path, O_RDONLY | O_CLOEXEC);
    if (File < 0) continue;
    char Text[32];
    const ssize_t Got = read(File, Text, sizeof Text - 1);
    close(File);
    if (Got <= 0) continue;
    Text[Got] = '\0';
    const unsigned long Base = std::strtoul(Text, nullptr, 10);
    if (Base == DataPort) return N;
    const size_t Length = std::strlen(Bases);
    std::snprintf(Bases + Length, sizeof Bases - Length, "%s0x%03lX", Length > 0 ? ", " : "",
                  Base);
  }
  return -1;
}

// The kernel's parallel-port support shows itself in /proc/sys/dev/parport, once loaded.
static bool KernelHasParportSupport() {
  const int Folder = open("/proc/sys/dev/parport", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Folder < 0) return false;
  close(Folder);
  return true;
}

static void OnClaimTimeout(int) {}

// PPCLAIM sleeps for as long as another program holds the port, and while it sleeps every
// ppdev ioctl of the whole system waits with it: an alarm ends the wait. Installed without
// SA_RESTART, its signal makes the claim return EINTR; held off by whoever started the
// program, it would never come, so it is let through for the claim.
static int ClaimWithin(unsigned Seconds) {
  struct sigaction Timeout {
  }, Before{};
  Timeout.sa_handler = OnClaimTimeout;
  sigemptyset(&Timeout.sa_mask);
  sigaction(SIGALRM, &Timeout, &Before);
  sigset_t Alarm, Mask;
  sigemptyset(&Alarm);
  sigaddset(&Alarm, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &Alarm, &Mask);
  alarm(Seconds);
  const int Result = ioctl(Device, PPCLAIM);
  const int Error = errno;
  alarm(0);
  sigprocmask(SIG_SETMASK, &Mask, nullptr);
  sigaction(SIGALRM, &Before, nullptr);
  errno = Error;
  return Result;
}

// Lets go of the port for the printer driver and anyone else; the lines keep their last state.
static void PpdevRelease() {
  ioctl(Device, PPRELEASE);
  close(Device);
}

static bool Failed(PpdevAttempt& Attempt, PpdevFailure Failure, int Error) {
  Attempt.Failure = Failure;
  Attempt.Error = Error;
  if (Device >= 0) close(Device);
  Device = -1;
  return false;
}

bool PpdevClaim(uint16_t DataPort, PpdevAttempt& Attempt) {
  if (!KernelHasParportSupport()) return Failed(Attempt, PpdevNoSupport, 0);
  const int N = FindKernelPort(DataPort, Attempt.Bases);
  if (N < 0) return Failed(Attempt, PpdevNoKernelPort, 0);
  std::snprintf(Attempt.Device, sizeof Attempt.Device, "/dev/parport%d", N);
  Device = open(Attempt.Device, O_RDWR | O_CLOEXEC);
  if (Device < 0) {
    const int Error = errno;
    if (Error == ENOENT || Error == ENXIO) return Failed(Attempt, PpdevNotLoaded, Error);
    return Failed(Attempt, Error == EACCES || Error == EPERM ? PpdevDenied : PpdevOtherError,
                  Error);
  }
  // Without TRISTATE the data lines can't be turned to inputs, and PPDATADIR would fail silently.
  unsigned Modes = 0;
  if (ioctl(Device, PPGETMODES, &Modes) != 0)
    return Failed(Attempt, errno == ENODEV ? PpdevNoKernelPort : PpdevOtherError, errno);
  if ((Modes & PARPORT_MODE_TRISTATE) == 0) return Failed(Attempt, PpdevCannotReadData, 0);
  if (ClaimWithin(PpdevClaimSeconds) != 0) {
    const int Error = errno;
    if (Error == EINTR) return Failed(Attempt, PpdevHeld, Error);
    return Failed(Attempt, Error == ENXIO ? PpdevNoKernelPort : PpdevOtherError, Error);
  }
  // The claim has restored the kernel's saved control value (0x0C) with the data lines out;
  // the bus's first line state sets both registers.
  DataRegister = DataPort;
  DataLinesIn = false;
  std::atexit(PpdevRelease);
  return true;
}

static void TurnDataLines(bool In) {
  int Reverse = In ? 1 : 0;
  ioctl(Device, PPDATADIR, &Reverse);
  DataLinesIn = In;
}

void PpdevOut(uint16_t Port, uint8_t Value) {
  if (Port == DataRegister) {
    unsigned char Data = Value;
    ioctl(Device, PPWDATA, &Data);
    return;
  }
  // Control bits 0 to 3 are the pins; the kernel keeps bits 4, 6 and 7 itself, and bit 5 sent
  // this way would fill its log and leave the data lines reversed for good. Where one write
  // both turns the data lines and moves SCL, they are let go before SCL rises and taken back
  // after it falls: as the single write on the direct path, nothing pulls SDA meanwhile.
  const bool In = (Value & 0x20) != 0;
  unsigned char Pins = Value & 0x0F;
  if (In && !DataLinesIn) TurnDataLines(true);
  ioctl(Device, PPWCONTROL, &Pins);
  if (!In && DataLinesIn) TurnDataLines(false);
}

uint8_t PpdevIn(uint16_t Port) {
  unsigned char Value = 0xFF;
  // PPRCONTROL answers from the kernel's copy of the control register, not from the pins.
  ioctl(Device, Port == DataRegister ? PPRDATA : PPRCONTROL, &Value);
  return Value;
}
