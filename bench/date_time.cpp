/*
 * Turns a date and time text into a CalendarTime in two stages. Every character is held against a
 * pattern first, and only then are the numbers tested as a real date, so a malformed text and an
 * impossible date give different errors.
 */
#include "bench/date_time.hpp"

#include <cstddef>

static bool LeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : Days[month - 1];
}

// 0 for Sunday, in the Gregorian calendar.
static unsigned DayOfWeek(unsigned year, unsigned month, unsigned day) {
  static constexpr unsigned Offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day moves only the dates after it.
  // For 2024-03-15 the sum is 2024 + 506 - 20 + 5 + 2 + 15 = 2532, and 2532 % 7 is 5, a Friday.
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + Offset[month - 1] + day) % 7;
}

DateTimeError ParseDateTime(const char* text, CalendarTime& time) {
  static constexpr char Form[] = "0000-00-00 00:00:00";  // 0 stands for a digit
  // sizeof counts the closing zero too, so a longer text fails there, and a shorter one fails at
  // its own zero before anything beyond it is read.
  for (size_t i = 0; i < sizeof Form; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (Form[i] == '0' ? !digit : text[i] != Form[i]) return DateTimeError::NotTheForm;
  }
  auto number = [&](int at, int digits) {
    unsigned value = 0;
    for (int i = at; i < at + digits; ++i)
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
  };
  const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // The month must be tested before DaysInMonth uses it as an index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return DateTimeError::NoSuchDate;
  time = {static_cast<uint16_t>(year), static_cast<uint8_t>(month),
          static_cast<uint8_t>(day),   static_cast<uint8_t>(DayOfWeek(year, month, day)),
          static_cast<uint8_t>(hour),  static_cast<uint8_t>(minute),
          static_cast<uint8_t>(second)};
  return DateTimeError::None;
}

std::optional<CalendarTime> ParseDateTime(const char* text) {
  CalendarTime time{};
  if (ParseDateTime(text, time) != DateTimeError::None) return std::nullopt;
  return time;
}
