#include "bench/world/chips/pcf8583.hpp"

namespace {

// Control and status register 0x00.
constexpr uint8_t StopCounting = 0x80, MaskFlag = 0x08, FunctionMode = 0x30;
// Function modes 00 (32.768 kHz) and 01 (50 Hz) are clocks; 10 counts events, 11 is a test.
constexpr uint8_t ClockModeLimit = 0x10;

unsigned FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }
uint8_t ToBcd(unsigned value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// Counts a BCD field up by one; true when it wraps from limit - 1 to first (a value at or past
// the limit, which only a write can leave, wraps too).
bool Count(uint8_t& field, unsigned first, unsigned limit) {
  const unsigned next = FromBcd(field) + 1;
  const bool wraps = next >= limit;
  field = ToBcd(wraps ? first : next);
  return wraps;
}

unsigned DaysInMonth(unsigned month, unsigned year) {
  // The chip's leap year is year 0 of its two-bit count.
  static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  return month == 2 && year == 0 ? 29 : Days[month - 1];
}

}  // namespace

Pcf8583::Pcf8583(uint8_t address7, bool stopped, Clock clock)
    : address7_(address7), stopped_(stopped), clock_(std::move(clock)) {
  // Power-on: counting in 32.768 kHz clock mode, 00:00:00.00 on day 1 of month 1, year 0.
  regs_[0x05] = 0x01;
  regs_[0x06] = 0x01;
}

bool Pcf8583::addressed(bool read) {
  catchUp();
  pointerNext_ = !read;
  return true;
}

bool Pcf8583::received(uint8_t byte) {
  catchUp();
  if (pointerNext_) {
    pointer_ = byte;
    pointerNext_ = false;
  } else {
    regs_[pointer_++] = byte;  // the pointer wraps from 0xFF to 0x00
  }
  return true;
}

uint8_t Pcf8583::nextByte() { return reg(pointer_++); }

uint8_t Pcf8583::reg(uint8_t address) {
  catchUp();
  uint8_t value = regs_[address];
  // With the mask flag set, the year and weekday bits read as 0.
  if ((regs_[0] & MaskFlag) && address == 0x05) value &= 0x3F;
  if ((regs_[0] & MaskFlag) && address == 0x06) value &= 0x1F;
  return value;
}

bool Pcf8583::counting() const {
  return !stopped_ && !(regs_[0] & StopCounting) && (regs_[0] & FunctionMode) < ClockModeLimit;
}

// Every hundredth of simulated time that has passed since the last look, counted in turn;
// while the chip does not count they pass at once.
void Pcf8583::catchUp() {
  const uint64_t ticks = (clock_() - lastTickNs_) / TickNs;
  lastTickNs_ += ticks * TickNs;
  if (counting())
    for (uint64_t i = 0; i < ticks; ++i) tick();
}

void Pcf8583::tick() {
  if (!Count(regs_[0x01], 0, 100)) return;
  if (!Count(regs_[0x02], 0, 60)) return;
  if (!Count(regs_[0x03], 0, 60)) return;
  if (countHours()) countDay();
}

// Register 0x04: bit 7 chooses the 12-hour format, bit 6 is PM there, bits 5-0 the BCD hour.
// True when the day is over.
bool Pcf8583::countHours() {
  uint8_t& hours = regs_[0x04];
  uint8_t hour = hours & 0x3F;
  if (!(hours & 0x80)) {
    const bool dayOver = Count(hour, 0, 24);
    hours = static_cast<uint8_t>((hours & 0xC0) | hour);
    return dayOver;
  }
  // 11 becomes 12 and turns AM to PM and PM to AM (a new day); 12 becomes 1.
  const unsigned now = FromBcd(hour);
  bool dayOver = false;
  if (now == 11) {
    hours ^= 0x40;
    dayOver = !(hours & 0x40);
  }
  hour = ToBcd(now == 11 ? 12 : now >= 1 && now < 12 ? now + 1 : 1);
  hours = static_cast<uint8_t>((hours & 0xC0) | hour);
  return dayOver;
}

// Register 0x05: bits 7-6 the year 0 to 3, bits 5-0 the BCD day. Register 0x06: bits 7-5
// the weekday 0 to 6, bits 4-0 the BCD month.
void Pcf8583::countDay() {
  uint8_t& yearDay = regs_[0x05];
  uint8_t& weekdayMonth = regs_[0x06];
  const unsigned weekday = ((weekdayMonth >> 5) + 1) % 7;
  uint8_t month = weekdayMonth & 0x1F;
  unsigned year = yearDay >> 6;
  uint8_t day = yearDay & 0x3F;
  const unsigned length = DaysInMonth(FromBcd(month), year);
  if (Count(day, 1, length + 1) && Count(month, 1, 13)) year = (year + 1) % 4;
  yearDay = static_cast<uint8_t>(year << 6 | day);
  weekdayMonth = static_cast<uint8_t>(weekday << 5 | month);
}
