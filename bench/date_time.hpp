// The bench's --now: a local date and time as a user writes it.
#pragma once

#include <optional>

#include "bench/world/calendar_time.hpp"

enum class DateTimeError { None, NotTheForm, NoSuchDate };

// A date and time written "YYYY-MM-DD HH:MM:SS", with its weekday worked out, into time.
DateTimeError ParseDateTime(const char* text, CalendarTime& time);
// The same, nothing where it is no such date and time.
std::optional<CalendarTime> ParseDateTime(const char* text);
