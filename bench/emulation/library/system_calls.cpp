// The calls of the C library through which a program reaches a printer port or an I²C adapter
// and reads the local time, answered by the simulated system in place of the real one: ioperm
// and iopl; the printer port's files and device; the I²C device and its sysfs files; the files
// they are opened by, read, written, duplicated and closed as; and the local time.
//
// This file defines the C library's own open, read and readlink, which the fortified headers
// would define inline.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "bench/emulation/library/emulation.hpp"
#include "bench/emulation/library/i2c_dev_files.hpp"

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

// The real function of that name, further down the chain of libraries.
template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool Starts(const char* path, const char* prefix) {
  return std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// The base of the kernel's parport0: 0x378, or 0x278 where the bench says there is none at 0x378.
unsigned KernelPortBase(const Emulation& e) {
  return e.fault(SystemFault::NoParport) ? 0x278 : 0x378;
}

// A file of the simulated system, read as a real one: its text in a file of its own.
int FileHolding(const std::string& text, int flags) {
  const int fd = memfd_create("iictest-emulation", (flags & O_CLOEXEC) != 0 ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    syscall(SYS_close, fd);
    return Refused(EIO);
  }
  return fd;
}

int OpenParport(Emulation& e, const char* path, int flags) {
  if (std::strcmp(path, "/dev/parport0") != 0) return Refused(ENOENT);
  const int64_t opened = AskBench(Request(Call::ParportOpen));
  if (opened < 0) return Refused(static_cast<int>(-opened));
  // A descriptor of its own, whose ioctls the bench's driver answers.
  const int fd =
      Next<int(const char*, int, ...)>("open")("/dev/null", O_RDWR | (flags & O_CLOEXEC));
  e.parportFd.store(fd);
  return fd;
}

// What the simulated system has at path; -2 where it is none of its files. Real devices of
// the kinds it simulates are hidden: the program meets only the bench's.
int OpenSimulated(Emulation& e, const char* path, int flags) {
  if (std::strcmp(path, "/sys/kernel/security/lockdown") == 0)
    return FileHolding(e.fault(SystemFault::Lockdown) ? "none [integrity] confidentiality\n"
                                                      : "[none] integrity confidentiality\n",
                       flags);
  if (Starts(path, "/proc/sys/dev/parport")) {
    // The folder is there where the kernel has a port at all: a folder stands in for it.
    if (!e.granted(Grant::None) && (std::strcmp(path, "/proc/sys/dev/parport") == 0 ||
                                    std::strcmp(path, "/proc/sys/dev/parport/") == 0))
      return Next<int(const char*, int, ...)>("open")("/",
                                                      O_RDONLY | O_DIRECTORY | (flags & O_CLOEXEC));
    if (e.granted(Grant::None) ||
        std::strcmp(path, "/proc/sys/dev/parport/parport0/base-addr") != 0)
      return Refused(ENOENT);
    // In decimal, with the base of the port's second register block (base + 0x400).
    const unsigned base = KernelPortBase(e);
    return FileHolding(std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n", flags);
  }
  if (Starts(path, "/dev/parport")) return OpenParport(e, path, flags);
  bool ours = false;
  const bool loaded = !e.fault(SystemFault::I2cDevUnloaded);
  if (IsI2cDevice(path, ours)) {
    if (!ours || !loaded) return Refused(ENOENT);
    return e.fault(SystemFault::I2cDenied) ? Refused(EACCES) : OpenI2cDevice(flags);
  }
  if (Starts(path, "/sys/class/i2c-dev/"))
    return loaded && AdapterNameFile(path) ? FileHolding(AdapterName() + "\n", flags)
                                           : Refused(ENOENT);
  return -2;
}

int Open(const char* name, const char* path, int flags, mode_t mode) {
  Emulation* e = ActiveEmulation();
  if (e != nullptr && path != nullptr) {
    const int fd = OpenSimulated(*e, path, flags);
    if (fd != -2) return fd;
  }
  return Next<int(const char*, int, ...)>(name)(path, flags, mode);
}

int OpenAt(const char* name, int folder, const char* path, int flags, mode_t mode) {
  Emulation* e = ActiveEmulation();
  if (e != nullptr && path != nullptr && path[0] == '/') {
    const int fd = OpenSimulated(*e, path, flags);
    if (fd != -2) return fd;
  }
  return Next<int(int, const char*, int, ...)>(name)(folder, path, flags, mode);
}

mode_t ModeOf(int flags, va_list more) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(more, mode_t) : 0;
}

// fopen's mode as open's flags, for the files the system simulates, which are read-only but
// the device.
int FlagsOf(const char* mode) {
  int flags = std::strchr(mode, '+') != nullptr ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (std::strchr(mode, 'e') != nullptr) flags |= O_CLOEXEC;
  return flags;
}

FILE* OpenStream(const char* name, const char* path, const char* mode) {
  Emulation* e = ActiveEmulation();
  if (e != nullptr && path != nullptr && mode != nullptr) {
    const int fd = OpenSimulated(*e, path, FlagsOf(mode));
    if (fd == -1) return nullptr;
    if (fd >= 0) return fdopen(fd, mode);
  }
  return Next<FILE*(const char*, const char*)>(name)(path, mode);
}

// /sys/class/i2c-dev as the simulated system has it: the adapter's folder alone.
struct SimulatedFolder {
  std::vector<std::string> names;
  size_t next = 0;
  dirent64 entry{};
};

std::vector<SimulatedFolder*>& Folders() {
  static auto* folders = new std::vector<SimulatedFolder*>;
  return *folders;
}

SimulatedFolder* Simulated(DIR* folder) {
  for (SimulatedFolder* simulated : Folders())
    if (reinterpret_cast<DIR*>(simulated) == folder) return simulated;
  return nullptr;
}

dirent64* NextEntry(SimulatedFolder& folder) {
  if (folder.next >= folder.names.size()) return nullptr;
  const std::string& name = folder.names[folder.next++];
  folder.entry = dirent64{};
  folder.entry.d_ino = folder.next;
  folder.entry.d_type = folder.next <= 2 ? DT_DIR : DT_LNK;
  std::snprintf(folder.entry.d_name, sizeof folder.entry.d_name, "%s", name.c_str());
  return &folder.entry;
}

}  // namespace

// The simulated system opens any port to the program, as the kernel does for a process with
// CAP_SYS_RAWIO, unless the bench grants less; an access to a port it has not opened is refused.
EXPORTED int ioperm(unsigned long from, unsigned long count, int turnOn) {
  Emulation* e = ActiveEmulation();
  if (e == nullptr) return static_cast<int>(syscall(SYS_ioperm, from, count, turnOn));
  if (e->fault(SystemFault::NoPortIo)) return Refused(ENOSYS);
  if (from + count <= from || from + count > e->permitted.size()) return Refused(EINVAL);
  if (turnOn != 0 && (!e->granted(Grant::Direct) || e->fault(SystemFault::Lockdown)))
    return Refused(EPERM);
  for (unsigned long port = from; port < from + count; ++port) e->permitted[port] = turnOn != 0;
  return 0;
}

// Level 3 opens every port, as ioperm over all of them.
EXPORTED int iopl(int level) {
  Emulation* e = ActiveEmulation();
  if (e == nullptr) return static_cast<int>(syscall(SYS_iopl, level));
  if (e->fault(SystemFault::NoPortIo)) return Refused(ENOSYS);
  if (level < 0 || level > 3) return Refused(EINVAL);
  if (level > 0 && (!e->granted(Grant::Direct) || e->fault(SystemFault::Lockdown)))
    return Refused(EPERM);
  if (level == 3) e->permitted.set();
  return 0;
}

EXPORTED int open(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = ModeOf(flags, more);
  va_end(more);
  return Open("open", path, flags, mode);
}

EXPORTED int open64(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = ModeOf(flags, more);
  va_end(more);
  return Open("open64", path, flags, mode);
}

EXPORTED int openat(int folder, const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = ModeOf(flags, more);
  va_end(more);
  return OpenAt("openat", folder, path, flags, mode);
}

EXPORTED int openat64(int folder, const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = ModeOf(flags, more);
  va_end(more);
  return OpenAt("openat64", folder, path, flags, mode);
}

// The fortified forms, which take no mode.
EXPORTED int __open_2(const char* path, int flags) { return Open("open", path, flags, 0); }
EXPORTED int __open64_2(const char* path, int flags) { return Open("open64", path, flags, 0); }
EXPORTED int __openat_2(int folder, const char* path, int flags) {
  return OpenAt("openat", folder, path, flags, 0);
}
EXPORTED int __openat64_2(int folder, const char* path, int flags) {
  return OpenAt("openat64", folder, path, flags, 0);
}

EXPORTED FILE* fopen(const char* path, const char* mode) { return OpenStream("fopen", path, mode); }
EXPORTED FILE* fopen64(const char* path, const char* mode) {
  return OpenStream("fopen64", path, mode);
}

EXPORTED DIR* opendir(const char* path) {
  Emulation* e = ActiveEmulation();
  if (e != nullptr && (std::strcmp(path, "/sys/class/i2c-dev") == 0 ||
                       std::strcmp(path, "/sys/class/i2c-dev/") == 0)) {
    // Without the module the folder is not there at all.
    if (e->fault(SystemFault::I2cDevUnloaded)) {
      errno = ENOENT;
      return nullptr;
    }
    auto* folder = new SimulatedFolder{{".", "..", AdapterFolder()}};
    Folders().push_back(folder);
    return reinterpret_cast<DIR*>(folder);
  }
  return Next<DIR*(const char*)>("opendir")(path);
}

EXPORTED dirent* readdir(DIR* folder) {
  if (SimulatedFolder* simulated = Simulated(folder))
    return reinterpret_cast<dirent*>(NextEntry(*simulated));
  return Next<dirent*(DIR*)>("readdir")(folder);
}

EXPORTED dirent64* readdir64(DIR* folder) {
  if (SimulatedFolder* simulated = Simulated(folder)) return NextEntry(*simulated);
  return Next<dirent64*(DIR*)>("readdir64")(folder);
}

EXPORTED void rewinddir(DIR* folder) {
  if (SimulatedFolder* simulated = Simulated(folder)) {
    simulated->next = 0;
    return;
  }
  Next<void(DIR*)>("rewinddir")(folder);
}

EXPORTED int dirfd(DIR* folder) {
  if (Simulated(folder) != nullptr) return Refused(ENOTSUP);
  return Next<int(DIR*)>("dirfd")(folder);
}

EXPORTED int closedir(DIR* folder) {
  if (SimulatedFolder* simulated = Simulated(folder)) {
    std::erase(Folders(), simulated);
    delete simulated;
    return 0;
  }
  return Next<int(DIR*)>("closedir")(folder);
}

EXPORTED int ioctl(int fd, unsigned long request, ...) {
  va_list more;
  va_start(more, request);
  void* argument = va_arg(more, void*);
  va_end(more);
  static auto* real = Next<int(int, unsigned long, ...)>("ioctl");
  Emulation* e = ActiveEmulation();
  uint64_t file = 0;
  if (e == nullptr || fd < 0) return real(fd, request, argument);
  if (I2cFile(fd, file)) return I2cIoctl(file, request, argument);
  if (fd != e->parportFd.load()) return real(fd, request, argument);
  // ppdev's requests carry their argument's size and direction.
  const auto number = static_cast<unsigned>(request);
  const size_t size = _IOC_SIZE(number);
  static constexpr unsigned RegisterAccesses[] = {PPWDATA,    PPRDATA,   PPWCONTROL, PPRCONTROL,
                                                  PPFCONTROL, PPDATADIR, PPRSTATUS};
  bool access = false;
  for (unsigned r : RegisterAccesses) access = access || r == number;
  RequestHead head = Request(Call::ParportIoctl, access);
  head.a = number;
  head.length =
      (_IOC_DIR(number) & _IOC_WRITE) != 0 && argument != nullptr ? static_cast<uint32_t>(size) : 0;
  std::vector<uint8_t> back(size);
  const int64_t result = AskBench(head, argument, back.data(), back.size());
  if (result == SleepsUntilSignal) {
    // The claim sleeps until the holder lets go, which it never does, or a signal comes.
    pause();
    return Refused(EINTR);
  }
  if (result < 0) return Refused(static_cast<int>(-result));
  if ((_IOC_DIR(number) & _IOC_READ) != 0 && argument != nullptr)
    std::memcpy(argument, back.data(), size);
  return static_cast<int>(result);
}

EXPORTED ssize_t read(int fd, void* buffer, size_t count) {
  static auto* real = Next<ssize_t(int, void*, size_t)>("read");
  uint64_t file = 0;
  if (ActiveEmulation() != nullptr && I2cFile(fd, file)) return I2cRead(file, buffer, count);
  return real(fd, buffer, count);
}

EXPORTED ssize_t __read_chk(int fd, void* buffer, size_t count, size_t) {
  return read(fd, buffer, count);
}

EXPORTED ssize_t write(int fd, const void* buffer, size_t count) {
  static auto* real = Next<ssize_t(int, const void*, size_t)>("write");
  uint64_t file = 0;
  if (ActiveEmulation() != nullptr && I2cFile(fd, file)) return I2cWrite(file, buffer, count);
  return real(fd, buffer, count);
}

EXPORTED int close(int fd) {
  Emulation* e = ActiveEmulation();
  if (e != nullptr && fd >= 0) {
    int open = fd;
    if (e->parportFd.compare_exchange_strong(open, -1)) AskBench(Request(Call::ParportClose));
    ForgetI2cFile(fd);
  }
  return static_cast<int>(syscall(SYS_close, fd));
}

// A copy of an I²C file's descriptor is the same open file.
static int Duplicated(int from, int to) {
  uint64_t file = 0;
  if (to >= 0 && ActiveEmulation() != nullptr) {
    ForgetI2cFile(to);
    if (I2cFile(from, file)) AddI2cFile(to, file);
  }
  return to;
}

EXPORTED int dup(int fd) { return Duplicated(fd, Next<int(int)>("dup")(fd)); }

EXPORTED int dup2(int fd, int to) {
  if (fd == to) return Next<int(int, int)>("dup2")(fd, to);
  return Duplicated(fd, Next<int(int, int)>("dup2")(fd, to));
}

EXPORTED int dup3(int fd, int to, int flags) {
  return Duplicated(fd, Next<int(int, int, int)>("dup3")(fd, to, flags));
}

// fcntl's argument is an int or a pointer, passed on as the word it came in.
static int Fcntl(const char* name, int fd, int command, unsigned long argument) {
  const int result = Next<int(int, int, ...)>(name)(fd, command, argument);
  if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) return Duplicated(fd, result);
  return result;
}

EXPORTED int fcntl(int fd, int command, ...) {
  va_list more;
  va_start(more, command);
  const unsigned long argument = va_arg(more, unsigned long);
  va_end(more);
  return Fcntl("fcntl", fd, command, argument);
}

EXPORTED int fcntl64(int fd, int command, ...) {
  va_list more;
  va_start(more, command);
  const unsigned long argument = va_arg(more, unsigned long);
  va_end(more);
  return Fcntl("fcntl64", fd, command, argument);
}

// The program's own file where it runs from a copy in memory, and the sysfs links that name
// the drivers holding the adapter's addresses.
static ssize_t ReadLink(const char* path, char* buffer, size_t size) {
  static auto* real = Next<ssize_t(const char*, char*, size_t)>("readlink");
  Emulation* e = ActiveEmulation();
  if (e == nullptr) return real(path, buffer, size);
  std::string target;
  if (Starts(path, "/sys/bus/i2c/devices/")) {
    target = DriverLink(path);
    if (target.empty()) return Refused(ENOENT);
  } else if (std::strcmp(path, "/proc/self/exe") == 0 && e->setup().runsFrom[0] != '\0') {
    char actual[PATH_MAX];
    const ssize_t length = real(path, actual, sizeof actual);
    if (length <= 0 || std::string(actual, static_cast<size_t>(length)) != e->setup().runsFrom)
      return real(path, buffer, size);
    target = e->setup().program;
  } else {
    return real(path, buffer, size);
  }
  const size_t length = std::min(size, target.size());
  std::memcpy(buffer, target.data(), length);
  return static_cast<ssize_t>(length);
}

EXPORTED ssize_t readlink(const char* path, char* buffer, size_t size) {
  return ReadLink(path, buffer, size);
}

EXPORTED ssize_t __readlink_chk(const char* path, char* buffer, size_t size, size_t) {
  return ReadLink(path, buffer, size);
}

// With --now, the local time is that date and time, whatever the clock says.
EXPORTED tm* localtime_r(const time_t* clock, tm* local) {
  Emulation* e = ActiveEmulation();
  if (e == nullptr || !e->setup().haveNow)
    return Next<tm*(const time_t*, tm*)>("localtime_r")(clock, local);
  const CalendarTime& now = e->setup().now;
  *local = tm{};
  local->tm_year = now.year - 1900;
  local->tm_mon = now.month - 1;
  local->tm_mday = now.day;
  local->tm_hour = now.hour;
  local->tm_min = now.minute;
  local->tm_sec = now.second;
  timegm(local);  // fills in the weekday and the day of the year
  return local;
}
