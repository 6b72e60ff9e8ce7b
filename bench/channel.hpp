// The channel between the bench and every process of a program it runs. The bench alone holds
// the simulated world; each process of the program asks it, through one region of shared
// memory, to do what the real system would: a port access, an ioctl, a transfer. A request and
// its answer are handed back and forth in that memory, each side spinning briefly before it
// waits on a futex, so that one round trip costs about a microsecond. The region is a System V
// segment, which no file-size limit applies to and which the program cannot resize; a process
// finds it by the number in its environment, so that every process of the run, started however,
// reaches the same world.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/world/calendar_time.hpp"

// The variable that holds the region's number in a program's environment.
inline constexpr char ChannelVariable[] = "IICTEST_BENCH_CHANNEL";

// What every process of the program needs to know of the simulated system, without asking:
// written by the bench before the program starts, and never read back by it.
struct SystemSetup {
  uint32_t magic;
  pid_t bench;
  uint8_t grant;    // Grant
  uint32_t faults;  // SystemFaults
  uint32_t i2cBus;  // the adapter is /dev/i2c-N
  bool haveNow;
  CalendarTime now;
  char program[PATH_MAX];     // the program's own file, which its messages name
  char runsFrom[PATH_MAX];    // what /proc/self/exe reads of the copy it runs from, if it does
  char boundDriver[128][24];  // the kernel driver that holds each 7-bit address, "" for none
};

enum class Call : uint32_t {
  Hello,         // a process of the program has started the emulation
  PortOut,       // a = port, b = value; trapped: an out instruction
  PortIn,        // a = port; answer: the value
  ParportOpen,   // /dev/parport0 opened: 0 or -errno
  ParportIoctl,  // a = request; data: its argument, in and out
  ParportClose,
  I2cOpen,   // file = the open file's identity
  I2cIoctl,  // file; a = request; argument = its value; data: its structures
  I2cRead,   // file; a = count; answer's data: the bytes
  I2cWrite,  // file; data: the bytes
  Unserved,  // data: what the program did that the bench does not serve
};

struct RequestHead {
  Call call;
  pid_t parent;  // Hello: the process's parent
  uint32_t a, b;
  uint64_t file;
  uint64_t argument;
  uint32_t length;  // of data
  bool trapped;     // the access was an instruction the processor refused
  // At a process's first port access, the capability sets it holds then.
  bool withCapabilities;
  uint64_t effective, permitted, inheritable;
};

// An answer that says the call sleeps until a signal comes, and then fails with EINTR (a claim
// of a port that another program holds).
inline constexpr int64_t SleepsUntilSignal = INT64_MAX;

struct ReplyHead {
  int64_t result;   // negative: -errno
  uint32_t length;  // of data
};

// Room for the largest request: an I2C_RDWR of 42 messages of 8192 bytes, with their heads.
inline constexpr size_t ChannelDataBytes = 42 * (8192 + 16) + 4096;

struct ChannelRegion {
  SystemSetup setup;
  pthread_mutex_t lock;               // one caller at a time, over every process
  std::atomic<uint32_t> state;        // Idle, Asked, Answered: the caller waits on it
  std::atomic<uint32_t> doorbell;     // rung at each request: the bench waits on it
  std::atomic<uint32_t> benchSleeps;  // the bench waits in the kernel and must be woken
  std::atomic<uint32_t> callerSleeps;
  RequestHead request;
  ReplyHead reply;
  uint8_t data[ChannelDataBytes];
};

// The program's side: this process's view of the region, or nullptr when it runs without
// the bench (or the bench is gone).
ChannelRegion* ConnectToBench();

// One request and its answer. What data holds going in is request.length bytes; coming out,
// the answer's. Every signal is held off meanwhile, unless signalsHeld says the caller holds
// them off already (a signal handler whose mask holds them all). Returns the reply's result.
int64_t Ask(ChannelRegion& region, const RequestHead& request, const void* in, void* out,
            size_t outCapacity, size_t* outLength = nullptr, bool signalsHeld = false);

// The bench's side: the region, and the wait for requests.
class ChannelServer {
 public:
  explicit ChannelServer(const SystemSetup& setup);
  ~ChannelServer();
  ChannelServer(const ChannelServer&) = delete;
  ChannelServer& operator=(const ChannelServer&) = delete;

  // The value of ChannelVariable for the program.
  std::string name() const { return std::to_string(segment_); }

  // Waits until a request comes, ring() is called, or timeoutNs pass (unless negative). True
  // with a request, whose head and data (bounded, copied out of the shared memory, which the
  // program could change under it) are then request() and data().
  bool wait(long timeoutNs = -1);
  const RequestHead& request() const { return request_; }
  const uint8_t* data() const { return data_.get(); }
  // Answers the request that wait() gave.
  void answer(int64_t result, const void* data = nullptr, size_t length = 0);

  // Wakes wait(): safe in a signal handler.
  void ring();

 private:
  ChannelRegion* region_ = nullptr;
  int segment_ = -1;
  RequestHead request_{};
  std::unique_ptr<uint8_t[]> data_;
  bool spin_;
  std::atomic<bool> rung_{false};
};
