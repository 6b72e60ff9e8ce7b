// The simulated system's I²C device as a program meets it: /dev/i2c-N and /dev/i2c/N, its
// ioctls, read and write, and the sysfs files that name the adapter and the drivers that hold
// its addresses. Each open of the device is an in-memory file of its own, whose inode is the
// identity of the open file at the bench's driver.
#include "bench/emulation/library/i2c_dev_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/emulation/i2c_dev_calls.hpp"
#include "bench/emulation/library/emulation.hpp"

namespace {

constexpr char MemoryFilePrefix[] = "iictest-i2c-";

// The open I²C files of this process, few at most: a list under a spin lock, and a count that
// keeps every other descriptor's read and write from looking at it.
struct OpenFile {
  int fd;
  uint64_t file;
};
// Built at its first use: the emulation may start before this file's own initialisers run.
std::vector<OpenFile>& Files() {
  static auto* files = new std::vector<OpenFile>;
  return *files;
}
std::atomic<int> FileCount{0};
std::atomic_flag FilesLock = ATOMIC_FLAG_INIT;

struct Locked {
  Locked() {
    while (FilesLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Locked() { FilesLock.clear(std::memory_order_release); }
};

int64_t Answered(int64_t result) {
  return result < 0 ? Refused(static_cast<int>(-result)) : result;
}

}  // namespace

bool I2cFile(int fd, uint64_t& file) {
  if (FileCount.load(std::memory_order_relaxed) == 0) return false;
  Locked locked;
  for (const OpenFile& open : Files())
    if (open.fd == fd) {
      file = open.file;
      return true;
    }
  return false;
}

void ForgetI2cFile(int fd) {
  if (FileCount.load() == 0) return;
  Locked locked;
  std::vector<OpenFile>& files = Files();
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].fd == fd) {
      files.erase(files.begin() + static_cast<long>(i));
      FileCount.fetch_sub(1);
      return;
    }
}

void AddI2cFile(int fd, uint64_t file) {
  ForgetI2cFile(fd);
  Locked locked;
  Files().push_back({fd, file});
  FileCount.fetch_add(1);
}

void FindInheritedI2cFiles() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return;
  const std::string prefix = std::string("/memfd:") + MemoryFilePrefix;
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    char target[256];
    const ssize_t length = readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(), target,
                                    sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    struct stat status {};
    if (std::strncmp(target, prefix.c_str(), prefix.size()) == 0 && fstat(fd, &status) == 0)
      AddI2cFile(fd, status.st_ino);
  }
  closedir(folder);
}

bool IsI2cDevice(const char* path, bool& ours) {
  unsigned number = 0;
  char end = 0;
  if (std::sscanf(path, "/dev/i2c-%u%c", &number, &end) == 1 ||
      std::sscanf(path, "/dev/i2c/%u%c", &number, &end) == 1) {
    ours = number == ActiveEmulation()->setup().i2cBus;
    return true;
  }
  return false;
}

int OpenI2cDevice(int flags) {
  Emulation& e = *ActiveEmulation();
  const std::string name = MemoryFilePrefix + std::to_string(e.setup().i2cBus);
  const int fd = memfd_create(name.c_str(), (flags & O_CLOEXEC) != 0 ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  struct stat status {};
  fstat(fd, &status);
  RequestHead request = Request(Call::I2cOpen);
  request.file = status.st_ino;
  AskBench(request);
  AddI2cFile(fd, status.st_ino);
  return fd;
}

// The program's structure at address, as the kernel copies it: wherever it lies, aligned or not
// (Python hands the ioctl a buffer of its own).
template <typename T>
T CopiedFrom(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

// I2C_RDWR: the messages and the bytes to write go to the bench, the bytes read come back
// into the program's buffers, all as the kernel copies them.
static int64_t Rdwr(RequestHead& request, const void* argument) {
  if (argument == nullptr) return -EFAULT;
  const auto call = CopiedFrom<i2c_rdwr_ioctl_data>(argument);
  std::vector<uint8_t> data(sizeof(RdwrHead));
  const RdwrHead head{call.nmsgs, call.msgs == nullptr ? 1u : 0u};
  std::memcpy(data.data(), &head, sizeof head);
  const uint32_t count = call.msgs == nullptr ? 0 : std::min(call.nmsgs, MostMessages);
  std::vector<i2c_msg> messages(count);
  size_t backBytes = 0;  // what the messages read may bring back: never more than they ask
  for (uint32_t i = 0; i < count; ++i) {
    const i2c_msg message = messages[i] = CopiedFrom<i2c_msg>(call.msgs + i);
    const RdwrMessage wire{message.addr, message.flags, message.len,
                           message.len > 0 && message.buf != nullptr ? message.buf[0] : uint8_t{0},
                           0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&wire);
    data.insert(data.end(), bytes, bytes + sizeof wire);
    if ((message.flags & I2C_M_RD) != 0) backBytes += sizeof(uint16_t) + message.len;
  }
  for (const i2c_msg& message : messages)
    if ((message.flags & I2C_M_RD) == 0 && message.len <= LongestMessage && message.len > 0)
      data.insert(data.end(), message.buf, message.buf + message.len);
  request.length = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> back(std::min(backBytes, ChannelDataBytes));
  size_t length = 0;
  const int64_t result = AskBench(request, data.data(), back.data(), back.size(), &length);
  if (result < 0) return result;
  size_t at = 0;
  for (uint32_t i = 0; i < count && at + 2 <= length; ++i) {
    if ((messages[i].flags & I2C_M_RD) == 0) continue;
    uint16_t read = 0;
    std::memcpy(&read, back.data() + at, sizeof read);
    at += sizeof read;
    std::memcpy(messages[i].buf, back.data() + at, read);
    at += read;
  }
  return result;
}

static int64_t Smbus(RequestHead& request, const void* argument) {
  if (argument == nullptr) return -EFAULT;
  const auto call = CopiedFrom<i2c_smbus_ioctl_data>(argument);
  SmbusCall wire{
      call.read_write, call.command, call.size, call.data == nullptr ? uint8_t{1} : uint8_t{0}, {}};
  const bool known = SmbusSizeKnown(call.size) &&
                     (call.read_write == I2C_SMBUS_READ || call.read_write == I2C_SMBUS_WRITE);
  const bool usesData = known && call.data != nullptr && SmbusUsesData(call.read_write, call.size);
  if (usesData && SmbusCopiesIn(call.read_write, call.size))
    std::memcpy(wire.data, call.data, SmbusDataSize(call.size));
  request.length = sizeof wire;
  uint8_t back[SmbusDataBytes] = {};
  size_t length = 0;
  const int64_t result = AskBench(request, &wire, back, sizeof back, &length);
  if (result == 0 && usesData && SmbusCopiesOut(call.read_write, call.size) &&
      length == sizeof back)
    std::memcpy(call.data, back, SmbusDataSize(call.size));
  return result;
}

int I2cIoctl(uint64_t file, unsigned long request, void* argument) {
  RequestHead head = Request(Call::I2cIoctl);
  head.file = file;
  // The kernel takes the request as a 32-bit number.
  head.a = static_cast<uint32_t>(request);
  head.argument = reinterpret_cast<uint64_t>(argument);
  switch (head.a) {
    case I2C_RDWR: return static_cast<int>(Answered(Rdwr(head, argument)));
    case I2C_SMBUS: return static_cast<int>(Answered(Smbus(head, argument)));
    case I2C_FUNCS: {
      unsigned long functionality = 0;
      const int64_t result = AskBench(head, nullptr, &functionality, sizeof functionality);
      if (result < 0) return static_cast<int>(Answered(result));
      if (argument == nullptr) return Refused(EFAULT);
      std::memcpy(argument, &functionality, sizeof functionality);
      return 0;
    }
    default: return static_cast<int>(Answered(AskBench(head)));
  }
}

ssize_t I2cRead(uint64_t file, void* buffer, size_t count) {
  RequestHead request = Request(Call::I2cRead);
  request.file = file;
  request.a = static_cast<uint32_t>(std::min<size_t>(count, LongestMessage));
  return Answered(AskBench(request, nullptr, buffer, request.a));
}

ssize_t I2cWrite(uint64_t file, const void* buffer, size_t count) {
  RequestHead request = Request(Call::I2cWrite);
  request.file = file;
  request.length = static_cast<uint32_t>(std::min<size_t>(count, LongestMessage));
  return Answered(AskBench(request, buffer));
}

// /sys/class/i2c-dev/i2c-N/name and /sys/bus/i2c/devices/N-00AA/driver.
std::string AdapterName() { return "iictest-bench bit-banging adapter"; }

std::string AdapterFolder() { return "i2c-" + std::to_string(ActiveEmulation()->setup().i2cBus); }

bool AdapterNameFile(const char* path) {
  return std::string(path) == "/sys/class/i2c-dev/" + AdapterFolder() + "/name";
}

// The driver that holds a device, as its sysfs link names it; empty where none does.
std::string DriverLink(const char* path) {
  unsigned bus = 0, address = 0;
  char end = 0;
  if (std::sscanf(path, "/sys/bus/i2c/devices/%u-%4x/driver%c", &bus, &address, &end) != 2 ||
      bus != ActiveEmulation()->setup().i2cBus || address > 0x7F)
    return "";
  const char* driver = ActiveEmulation()->setup().boundDriver[address];
  if (driver[0] == '\0') return "";
  return std::string("../../../../bus/i2c/drivers/") + driver;
}
