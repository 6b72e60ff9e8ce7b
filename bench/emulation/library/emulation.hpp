// The emulation inside each process of a program that the bench runs: preloaded, it connects
// to the bench and answers, in the simulated system's stead, the calls by which a program
// reaches a printer port or an I²C adapter. What it cannot answer from the system's setup
// alone it asks the bench, which holds the world.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "bench/channel.hpp"
#include "bench/command_line.hpp"

// The status of a run that ended because the program did what the bench does not serve: an
// instruction that is no byte in or out, a port it has no access to, port I/O from a second
// thread.
inline constexpr int UnservedStatus = 4;

// This process's view of the simulated system; there is none when the program runs without
// the bench.
struct Emulation {
  ChannelRegion* region = nullptr;
  const SystemSetup& setup() const { return region->setup; }
  bool granted(Grant grant) const { return setup().grant == static_cast<uint8_t>(grant); }
  bool fault(SystemFault fault) const { return SystemFaults{setup().faults}.has(fault); }

  std::bitset<65536> permitted;    // the ports that ioperm has opened to this process
  std::atomic<int> portThread{0};  // the thread that does this process's port I/O
  std::atomic<bool> capabilitiesSent{false};
  std::atomic<int> parportFd{-1};  // this process's open /dev/parport0, if any
};

Emulation* ActiveEmulation();

// A request to the bench, filled in with who asks; with this process's capability sets where
// it is its first access to a port register.
RequestHead Request(Call call, bool portAccess = false);
int64_t AskBench(const RequestHead& request, const void* in = nullptr, void* out = nullptr,
                 size_t outCapacity = 0, size_t* outLength = nullptr, bool signalsHeld = false);

// A call refused as the kernel refuses it: -1, with errno set.
inline int Refused(int error) {
  errno = error;
  return -1;
}

// Ends the run: the bench says what the program did, and ends it with UnservedStatus.
[[noreturn]] void Unserved(const char* what);

// The descriptors of this process that are open files of the simulated /dev/i2c-N, each with
// the identity of its open file (which dup, fork and exec keep, as the kernel keeps the file).
bool I2cFile(int fd, uint64_t& file);
void AddI2cFile(int fd, uint64_t file);
void ForgetI2cFile(int fd);
// Those inherited across exec, found again as the emulation starts.
void FindInheritedI2cFiles();
