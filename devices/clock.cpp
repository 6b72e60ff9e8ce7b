// The PCF8583 keeps its registers behind one pointer: the first byte of a write sets it, and
// every further byte written or read moves it on. Registers 0x01 to 0x06 count the time and
// date in BCD; the test keeps the year base in 0x0A and 0x0B, free while the alarm is off.
#include <cstdio>

#include "devices/devices.hpp"
#include "devices/local_time.hpp"
#include "driver/console.hpp"

static const char* const DayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
static const char* const MonthNames[13] = {"",        "January",  "February", "March",  "April",
                                           "May",     "June",     "July",     "August", "September",
                                           "October", "November", "December"};

static const BusMessage HundredthsRegister = {1, {0x01}};
static const BusMessage YearBaseRegister = {1, {0x0A}};

static uint8_t ToBcd(uint16_t Value) {
  return static_cast<uint8_t>((Value / 10) * 16 + Value % 10);
}

static void SetClock(BusAddress Address, const LocalDateTime& Now) {
  const BusMessage Set = {7,
                          {0x01, 0x00, ToBcd(Now.Second), ToBcd(Now.Minute), ToBcd(Now.Hour),
                           static_cast<uint8_t>((Now.Year % 4) * 64 + ToBcd(Now.Day)),
                           static_cast<uint8_t>(Now.DayOfWeek * 32 + ToBcd(Now.Month))}};
  BusWrite(Address, Set);
}

// Polls the hundredths, with no pause, until they read other than 0, at most 1000 times.
static bool ClockCounts(BusAddress Address) {
  BusMessage Tested = {1, {0x00}};  // a failed read leaves it 0
  for (int16_t Polls = 0; Polls < 1000 && Tested.Bytes[0] == 0; ++Polls) {
    BusWrite(Address, HundredthsRegister);
    BusRead(Address, Tested, 1);
  }
  return Tested.Bytes[0] != 0;
}

static uint16_t StoreAndReadYearBase(BusAddress Address, uint16_t Year) {
  const uint16_t YearBase = static_cast<uint16_t>(Year - Year % 4);
  const BusMessage Store = {
      3, {0x0A, static_cast<uint8_t>(YearBase % 256), static_cast<uint8_t>(YearBase / 256)}};
  BusWrite(Address, Store);
  // Should the read fail, the reply keeps what the bus gives when nobody drives SDA.
  BusMessage Reply = {2, {0xFF, 0xFF}};
  BusWrite(Address, YearBaseRegister);
  BusRead(Address, Reply, 2);
  return static_cast<uint16_t>(Reply.Bytes[0] + 256 * Reply.Bytes[1]);
}

// A weekday field of 7, or a month that names no month, shows as its raw field.
static void WriteDayName(uint8_t Day) {
  if (Day < 7) {
    WriteText(DayNames[Day]);
    return;
  }
  char Text[16];
  std::snprintf(Text, sizeof Text, "(weekday %u)", Day);
  WriteText(Text);
}

static void WriteMonthName(uint8_t Month) {
  const int Index = Month > 10 ? Month - 6 : Month;  // BCD 0x10 to 0x12 are months 10 to 12
  if (Index >= 1 && Index <= 12) {
    WriteText(MonthNames[Index]);
    return;
  }
  WriteText("(month ");
  WriteHex(Month);
  WriteText(")");
}

// r holds registers 0x01 to 0x06: hundredths, seconds, minutes, hours, year and day, weekday
// and month.
static void WriteDateAndTime(const uint8_t* r, uint16_t YearBase) {
  WriteDayName(static_cast<uint8_t>(r[5] >> 5));
  WriteText(" ");
  WriteHex(r[4] & 0x3F);
  WriteText(" ");
  WriteMonthName(r[5] & 0x1F);
  char Year[8];
  std::snprintf(Year, sizeof Year, " %u ", static_cast<uint16_t>(YearBase + (r[4] >> 6)));
  WriteText(Year);
  WriteHex(r[3]);
  WriteText(":");
  WriteHex(r[2]);
  WriteText(":");
  WriteHex(r[1]);
  WriteText(".");
  WriteHex(r[0]);
  WriteLineEnd();
}

void TestClock(BusAddress Address) {
  WriteText("Testing PCF8583 Clock Calendar with 256 x 8-bit static RAM at ");
  WriteHex(Address);
  WriteLineEnd();
  WriteLineEnd();
  const LocalDateTime Now = ReadLocalDateTime();
  SetClock(Address, Now);
  WriteLine(ClockCounts(Address) ? "Clock is working" : "Clock appears to be inoperative");
  const uint16_t YearBase = StoreAndReadYearBase(Address, Now.Year);
  BusMessage Clock = {6, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  BusWrite(Address, HundredthsRegister);
  BusRead(Address, Clock, 6);
  WriteDateAndTime(Clock.Bytes, YearBase);
}
