// The calls of the C library through which a shipped program gains its port and reads the
// local time, answered by the simulated system in place of the real one: ioperm; the kernel's
// printer-port files and device (open, ioctl, close); and the local time.
//
// This file defines the C library's own open, which the fortified header would define inline.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "bench/emulation/emulation.hpp"

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

// The real function of that name, further down the chain of libraries.
template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

int Refused(int error) {
  errno = error;
  return -1;
}

bool KernelHasPort(const Emulation& e) { return e.line.grant != Grant::None; }

// The base of the kernel's parport0: 0x378, or 0x278 where the bench says there is none at 0x378.
unsigned KernelPortBase(const Emulation& e) {
  return e.line.systemFault == SystemFault::NoParport ? 0x278 : 0x378;
}

// A file of the simulated system, read as a real one: its text in a file of its own.
int FileHolding(const std::string& text, int flags) {
  const int fd = memfd_create("iictest-emulation", (flags & O_CLOEXEC) != 0 ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    Next<int(int)>("close")(fd);
    return Refused(EIO);
  }
  return fd;
}

// What the simulated system has at path; -2 where it is none of its files.
int OpenSimulated(Emulation& e, const char* path, int flags) {
  if (std::strcmp(path, "/sys/kernel/security/lockdown") == 0)
    return FileHolding(e.line.systemFault == SystemFault::Lockdown
                           ? "none [integrity] confidentiality\n"
                           : "[none] integrity confidentiality\n",
                       flags);
  if (std::strncmp(path, "/proc/sys/dev/parport", 21) == 0) {
    if (!KernelHasPort(e) || std::strcmp(path, "/proc/sys/dev/parport/parport0/base-addr") != 0)
      return Refused(ENOENT);
    // In decimal, with the base of the port's second register block (base + 0x400).
    const unsigned base = KernelPortBase(e);
    return FileHolding(std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n", flags);
  }
  if (std::strncmp(path, "/dev/parport", 12) != 0) return -2;
  if (!KernelHasPort(e) || e.line.systemFault == SystemFault::PpdevUnloaded ||
      std::strcmp(path, "/dev/parport0") != 0)
    return Refused(ENOENT);
  if (e.line.systemFault == SystemFault::PpdevDenied) return Refused(EACCES);
  if (e.ppdevFd >= 0) return Refused(EBUSY);
  // A descriptor of its own, whose ioctls the driver answers.
  e.ppdevFd = Next<int(const char*, int, ...)>("open")("/dev/null", O_RDWR | (flags & O_CLOEXEC));
  if (e.ppdevFd >= 0) e.ppdev.opened();
  return e.ppdevFd;
}

int Open(const char* name, const char* path, int flags, va_list more) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(more, mode_t) : 0;
  Emulation* emulation = ActiveEmulation();
  if (emulation != nullptr && path != nullptr) {
    const int fd = OpenSimulated(*emulation, path, flags);
    if (fd != -2) return fd;
  }
  return Next<int(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

// The simulated system opens any port to the program, as the kernel does for a process with
// CAP_SYS_RAWIO, unless the bench grants less; an access to a port it has not opened is refused.
EXPORTED int ioperm(unsigned long from, unsigned long count, int turnOn) {
  Emulation* e = ActiveEmulation();
  if (e == nullptr) return static_cast<int>(syscall(SYS_ioperm, from, count, turnOn));
  if (e->line.systemFault == SystemFault::NoPortIo) return Refused(ENOSYS);
  if (from + count <= from || from + count > e->permitted.size()) return Refused(EINVAL);
  if (turnOn != 0 &&
      (e->line.grant != Grant::Direct || e->line.systemFault == SystemFault::Lockdown))
    return Refused(EPERM);
  for (unsigned long port = from; port < from + count; ++port) e->permitted[port] = turnOn != 0;
  return 0;
}

EXPORTED int open(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = Open("open", path, flags, more);
  va_end(more);
  return fd;
}

EXPORTED int open64(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = Open("open64", path, flags, more);
  va_end(more);
  return fd;
}

EXPORTED int ioctl(int fd, unsigned long request, ...) {
  va_list more;
  va_start(more, request);
  void* argument = va_arg(more, void*);
  va_end(more);
  Emulation* e = ActiveEmulation();
  if (e != nullptr && fd >= 0 && fd == e->ppdevFd) return e->ppdev.ioctl(request, argument);
  return Next<int(int, unsigned long, ...)>("ioctl")(fd, request, argument);
}

EXPORTED int close(int fd) {
  Emulation* e = ActiveEmulation();
  if (e != nullptr && fd >= 0 && fd == e->ppdevFd) {
    e->ppdev.close();
    e->ppdevFd = -1;
  }
  return Next<int(int)>("close")(fd);
}

// With --now, the local time is that date and time, whatever the clock says.
EXPORTED tm* localtime_r(const time_t* clock, tm* local) {
  Emulation* e = ActiveEmulation();
  if (e == nullptr || !e->line.world.now)
    return Next<tm*(const time_t*, tm*)>("localtime_r")(clock, local);
  const LocalDateTime& now = *e->line.world.now;
  *local = tm{};
  local->tm_year = now.Year - 1900;
  local->tm_mon = now.Month - 1;
  local->tm_mday = now.Day;
  local->tm_hour = now.Hour;
  local->tm_min = now.Minute;
  local->tm_sec = now.Second;
  timegm(local);  // fills in the weekday and the day of the year
  return local;
}
