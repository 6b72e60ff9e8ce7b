// The calls of the C library through which a shipped program gains its port and reads the
// local time, answered by the emulation in place of the system's.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "bench/emulation/emulation.hpp"

#define EXPORTED extern "C" __attribute__((visibility("default")))

// The simulated system opens any port to the program, as the kernel does for a process with
// CAP_SYS_RAWIO; an access to a port it has not opened is refused.
EXPORTED int ioperm(unsigned long from, unsigned long count, int turnOn) {
  Emulation* emulation = ActiveEmulation();
  if (emulation == nullptr) return static_cast<int>(syscall(SYS_ioperm, from, count, turnOn));
  if (from + count < from || from + count > emulation->permitted.size()) {
    errno = EINVAL;
    return -1;
  }
  for (unsigned long port = from; port < from + count; ++port)
    emulation->permitted[port] = turnOn != 0;
  return 0;
}

// With --now, the local time is that date and time, whatever the clock says.
EXPORTED tm* localtime_r(const time_t* clock, tm* local) {
  Emulation* emulation = ActiveEmulation();
  if (emulation == nullptr || !emulation->line.world.now) {
    static const auto system =
        reinterpret_cast<tm* (*)(const time_t*, tm*)>(dlsym(RTLD_NEXT, "localtime_r"));
    return system(clock, local);
  }
  const LocalDateTime& now = *emulation->line.world.now;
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
