/*
 * Takes one reading of the real-time clock and breaks it into local calendar fields; the
 * hundredths come from that same reading's nanoseconds, cut off and not rounded, so 987654321 ns
 * gives 98.
 */
#include <time.h>

#include "devices/local_time.hpp"

LocalDateTime SystemLocalDateTime() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  tm Local{};
  localtime_r(&Now.tv_sec, &Local);
  return {static_cast<uint16_t>(Local.tm_year + 1900),
          static_cast<uint8_t>(Local.tm_mon + 1),
          static_cast<uint8_t>(Local.tm_mday),
          static_cast<uint8_t>(Local.tm_wday),
          static_cast<uint8_t>(Local.tm_hour),
          static_cast<uint8_t>(Local.tm_min),
          static_cast<uint8_t>(Local.tm_sec > 59 ? 59 : Local.tm_sec),  // a leap second
          static_cast<uint8_t>(Now.tv_nsec / 10000000)};
}
