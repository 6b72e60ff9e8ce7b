/*
 * Routes the program's port accesses to the one installed device, and holds back an ending signal
 * while PortOut or PortIn runs. The handler and the access share two flags: the handler records
 * the signal, and the access calls End as it finishes.
 */
#include "bench/linked/port_seam.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "bus/printer_port/port.hpp"

static PortDevice* Installed = nullptr;
static void (*End)(int) = nullptr;
// A signal that came during an access waits for it to end.
static volatile sig_atomic_t InAccess = 0, Pending = 0;

void InstallPort(PortDevice* device) { Installed = device; }

static void OnEnding(int signal) {
  if (InAccess != 0)
    Pending = signal;
  else
    End(signal);
}

void EndOnSignals(void (*end)(int signal)) {
  // Set before the handlers are installed, since OnEnding may call it from then on.
  End = end;
  struct sigaction action {};
  action.sa_handler = OnEnding;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);  // as the caller wished
  }
}

static PortDevice& Port() {
  if (Installed == nullptr) {
    std::fputs("iictest-bench: the program touched the port before one was installed\n", stderr);
    std::abort();
  }
  return *Installed;
}

namespace {

struct Access {
  Access() {
    InAccess = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~Access() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Cleared before Pending is read: a signal landing between the two ends the run directly,
    // where the opposite order could leave it recorded and unheard.
    InAccess = 0;
    if (Pending != 0) End(Pending);
  }
};

}  // namespace

void PortClaim(uint16_t DataPort) { Port().claim(DataPort); }

void PortOut(uint16_t Port_, uint8_t Value) {
  const Access access;
  Port().out(Port_, Value);
}

uint8_t PortIn(uint16_t Port_) {
  const Access access;
  return Port().in(Port_);
}
