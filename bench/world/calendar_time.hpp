// A date and time of the simulated system's clock, as --now gives it.
#pragma once

#include <cstdint>

struct CalendarTime {
  uint16_t year;
  uint8_t month, day;
  uint8_t weekday;  // 0 Sunday to 6 Saturday
  uint8_t hour, minute, second;
};
