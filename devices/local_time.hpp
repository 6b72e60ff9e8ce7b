// The local date and time, as the clock test reads them: one reading of the clock gives both,
// so the date and the time always belong to the same instant.
#pragma once

#include <cstdint>

struct LocalDateTime {
  uint16_t Year;      // a full number such as 2008
  uint8_t Month;      // 1 to 12
  uint8_t Day;        // of the month, 1 to 31
  uint8_t DayOfWeek;  // 0 Sunday to 6 Saturday
  uint8_t Hour, Minute, Second, Hundredths;
};

// The programs read the system clock; the bench reads its --now or the system clock.
LocalDateTime ReadLocalDateTime();

// The system's local date and time, now.
LocalDateTime SystemLocalDateTime();
