/*
 * Answers the program's reading of local time from one stored value that stands still, or from the
 * system when unset.
 */
#include "bench/linked/bench_clock.hpp"

#include "devices/local_time.hpp"

static std::optional<CalendarTime> BenchNow;

void SetBenchNow(std::optional<CalendarTime> now) { BenchNow = now; }

LocalDateTime ReadLocalDateTime() {
  if (!BenchNow) return SystemLocalDateTime();
  const CalendarTime& now = *BenchNow;
  return {now.year, now.month, now.day, now.weekday, now.hour, now.minute, now.second, 0};
}
