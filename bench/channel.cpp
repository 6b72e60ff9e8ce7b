#include "bench/channel.hpp"

#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t Magic = 0x49494331;  // "IIC1"
enum : uint32_t { Idle, Asked, Answered };

// How long each side spins before it sleeps in the kernel: a trapped port access comes a few
// microseconds after the last, a prompt's Enter seconds later.
constexpr long BenchSpinNs = 200'000, CallerSpinNs = 50'000;

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// Spinning only helps where the other side runs on another processor meanwhile.
bool ManyProcessors() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
}

// Spins until done() or the time is up; true if done.
template <typename Done>
bool SpinUntil(Done done, long ns) {
  const long until = NowNs() + ns;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();  // kind to the other thread of the core
#endif
    }
    if (NowNs() > until) return done();
  }
}

}  // namespace

ChannelRegion* ConnectToBench() {
  const char* name = std::getenv(ChannelVariable);
  if (name == nullptr || *name < '0' || *name > '9') return nullptr;
  void* attached = shmat(std::atoi(name), nullptr, 0);
  if (attached == reinterpret_cast<void*>(-1)) return nullptr;
  auto* region = static_cast<ChannelRegion*>(attached);
  if (region->setup.magic != Magic) {
    shmdt(attached);
    return nullptr;
  }
  return region;
}

int64_t Ask(ChannelRegion& region, const RequestHead& request, const void* in, void* out,
            size_t outCapacity, size_t* outLength, bool signalsHeld) {
  // A signal that ended this thread or jumped out of it mid-call would leave the lock held.
  sigset_t all, before;
  sigfillset(&all);
  if (!signalsHeld) pthread_sigmask(SIG_BLOCK, &all, &before);
  const int locked = pthread_mutex_lock(&region.lock);
  if (locked == EOWNERDEAD) {
    // The last caller died mid-call: the bench answers what it asked, and nobody reads it.
    while (region.state.load() == Asked) {
      const timespec pause{0, 1'000'000};
      FutexWait(region.state, Asked, &pause);
    }
    region.state.store(Idle);
    pthread_mutex_consistent(&region.lock);
  } else if (locked != 0) {
    if (!signalsHeld) pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return -EDEADLK;  // a signal handler asking in the middle of another call of its thread
  }
  region.request = request;
  region.request.length = request.length <= ChannelDataBytes ? request.length : 0;
  if (region.request.length > 0) std::memcpy(region.data, in, region.request.length);
  region.state.store(Asked);
  region.doorbell.fetch_add(1);
  if (region.benchSleeps.load() != 0) FutexWake(region.doorbell);

  static const bool spin = ManyProcessors();
  auto answered = [&] { return region.state.load() == Answered; };
  if (!spin || !SpinUntil(answered, CallerSpinNs)) {
    region.callerSleeps.store(1);
    while (!answered()) {
      const timespec wait{0, 100'000'000};
      FutexWait(region.state, Asked, &wait);
      // A bench that is gone answers nothing: the program ends as it would with the bench.
      if (!answered() && kill(region.setup.bench, 0) != 0 && errno == ESRCH) _exit(128 + SIGKILL);
    }
    region.callerSleeps.store(0);
  }
  const ReplyHead reply = region.reply;
  const size_t length = reply.length <= outCapacity ? reply.length : outCapacity;
  if (length > 0) std::memcpy(out, region.data, length);
  if (outLength != nullptr) *outLength = length;
  region.state.store(Idle);
  pthread_mutex_unlock(&region.lock);
  if (!signalsHeld) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return reply.result;
}

ChannelServer::ChannelServer(const SystemSetup& setup)
    : data_(new uint8_t[ChannelDataBytes]), spin_(ManyProcessors()) {
  segment_ = shmget(IPC_PRIVATE, sizeof(ChannelRegion), IPC_CREAT | 0600);
  void* attached = segment_ < 0 ? reinterpret_cast<void*>(-1) : shmat(segment_, nullptr, 0);
  if (attached == reinterpret_cast<void*>(-1))
    throw std::runtime_error(std::string("shared memory: ") + std::strerror(errno));
  // Gone once the last process of the run lets go of it, whatever ends the run; Linux lets
  // a process attach to it until then.
  shmctl(segment_, IPC_RMID, nullptr);
  region_ = new (attached) ChannelRegion;
  region_->setup = setup;
  region_->setup.magic = Magic;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(&region_->lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

ChannelServer::~ChannelServer() { shmdt(region_); }

bool ChannelServer::wait(long timeoutNs) {
  const long until = timeoutNs < 0 ? -1 : NowNs() + timeoutNs;
  for (;;) {
    const uint32_t bell = region_->doorbell.load();
    if (region_->state.load() == Asked) {
      // The program's memory: copied once, and bounded, before anything reads it.
      request_ = region_->request;
      if (request_.length > ChannelDataBytes) request_.length = 0;
      std::memcpy(data_.get(), region_->data, request_.length);
      return true;
    }
    if (rung_.exchange(false)) return false;
    const long left = until < 0 ? BenchSpinNs : until - NowNs();
    if (left <= 0) return false;
    auto due = [&] { return region_->state.load() == Asked || rung_.load(); };
    if (spin_ && SpinUntil(due, std::min(left, BenchSpinNs))) continue;
    region_->benchSleeps.store(1);
    if (!due()) {
      const long sleep = until < 0 ? -1 : until - NowNs();
      const timespec timeout{sleep / 1'000'000'000, sleep % 1'000'000'000};
      if (until < 0 || sleep > 0)
        FutexWait(region_->doorbell, bell, until < 0 ? nullptr : &timeout);
    }
    region_->benchSleeps.store(0);
  }
}

void ChannelServer::answer(int64_t result, const void* data, size_t length) {
  if (length > ChannelDataBytes) length = ChannelDataBytes;
  region_->reply = {result, static_cast<uint32_t>(length)};
  if (length > 0) std::memcpy(region_->data, data, length);
  region_->state.store(Answered);
  if (region_->callerSleeps.load() != 0) FutexWake(region_->state);
}

void ChannelServer::ring() {
  rung_.store(true);
  region_->doorbell.fetch_add(1);
  FutexWake(region_->doorbell);
}
