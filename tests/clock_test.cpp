// The clock calendar test against the bench's PCF8583, and the model on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>

#include "bench/command_line.hpp"
#include "bench/date_time.hpp"
#include "bench/world/chips/pcf8583.hpp"
#include "support/bench_run.hpp"
#include "support/expected.hpp"
#include "support/run_process.hpp"

namespace {

size_t Count(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  return static_cast<size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), expression), {}));
}

BenchConfig ClockAt(uint8_t address, const char* now, bool stopped = false) {
  DeviceSpec chip{"pcf8583", address};
  chip.stopped = stopped;
  BenchConfig config = Devices({chip});
  config.now = ParseDateTime(now);
  return config;
}

TEST(ClockTest, ExampleRunOnAWorkingClock) {
  const ProcessResult run = RunBench({"--device", "pcf8583@A0", "--now", "2008-02-29 23:59:58"});
  EXPECT_EQ(run.status, 0);
  // The first poll to read a non-zero hundredth is the one after 10 ms of simulated time.
  EXPECT_EQ(run.out,
            Found(0xA0) + "\r\n" + ClockTest(0xA0, true, "Friday 29 February 2008 23:59:58.01"));
}

TEST(ClockTest, CalendarExamples) {
  struct Case {
    const char* now;
    const char* set;       // the 7-byte set message
    const char* yearBase;  // the 3-byte message that stores it
    const char* line;
  };
  // Stopped clocks, so that each line is the time as set, with 00 hundredths.
  for (const Case& c : {
           Case{"2008-02-29 23:59:58", "01 A 00 A 58 A 59 A 23 A 29 A A2", "0A A D8 A 07",
                "Friday 29 February 2008 23:59:58.00"},
           Case{"1995-03-07 14:05:09", "01 A 00 A 09 A 05 A 14 A C7 A 43", "0A A C8 A 07",
                "Tuesday 07 March 1995 14:05:09.00"},
           Case{"2000-12-31 12:30:00", "01 A 00 A 00 A 30 A 12 A 31 A 12", "0A A D0 A 07",
                "Sunday 31 December 2000 12:30:00.00"},
           Case{"1995-10-14 08:00:00", "01 A 00 A 00 A 00 A 08 A D4 A D0", "0A A C8 A 07",
                "Saturday 14 October 1995 08:00:00.00"},
           Case{"2001-11-05 10:11:12", "01 A 00 A 12 A 11 A 10 A 45 A 31", "0A A D0 A 07",
                "Monday 05 November 2001 10:11:12.00"},
           Case{"2004-09-30 23:00:01", "01 A 00 A 01 A 00 A 23 A 30 A 89", "0A A D4 A 07",
                "Thursday 30 September 2004 23:00:01.00"},
           Case{"2010-06-15 00:00:00", "01 A 00 A 00 A 00 A 00 A 95 A 46", "0A A D8 A 07",
                "Tuesday 15 June 2010 00:00:00.00"},
       }) {
    SCOPED_TRACE(c.now);
    Bench bench(ClockAt(0xA0, c.now, true));
    const BenchRun run = RunOnBench(bench);
    EXPECT_EQ(run.out, Found(0xA0) + "\r\n" + ClockTest(0xA0, false, c.line));
    EXPECT_EQ(Count(bench.wire(), std::string("S A0 A ") + c.set + " A P"), 1u);
    EXPECT_EQ(Count(bench.wire(), std::string("S A0 A ") + c.yearBase + " A P"), 1u);
  }
}

// A clock that keeps what is written and whose hundredths read non-zero from the Nth read
// that starts at them on (the last read of the clock is one too).
class CountsFromPoll : public I2cDevice {
 public:
  explicit CountsFromPoll(int n) : n_(n) {}
  bool answersTo(uint8_t address7) const override { return address7 == 0x50; }
  bool addressed(bool read) override {
    pointerNext_ = !read;
    if (read && pointer_ == 0x01) ++polls_;
    return true;
  }
  bool received(uint8_t byte) override {
    if (pointerNext_)
      pointer_ = byte;
    else
      regs_[pointer_++] = byte;
    pointerNext_ = false;
    return true;
  }
  uint8_t nextByte() override {
    const uint8_t address = pointer_++;
    return address == 0x01 && polls_ >= n_ ? 0x01 : regs_[address];
  }

 private:
  int n_, polls_ = 0;
  bool pointerNext_ = false;
  uint8_t pointer_ = 0;
  std::array<uint8_t, 256> regs_{};
};

TEST(ClockTest, RunningCheckPollsUntilTheFirstCountAtMostAThousandTimes) {
  struct Case {
    int countsFrom;
    size_t polls;
    bool working;
    const char* hundredths;
  };
  for (const Case& c : {Case{1, 1, true, "01"}, Case{1000, 1000, true, "01"},
                        Case{1001, 1000, false, "01"}, Case{0x7FFFFFFF, 1000, false, "00"}}) {
    SCOPED_TRACE(c.countsFrom);
    BenchConfig config = Devices({});
    config.now = ParseDateTime("1995-03-07 14:05:09");
    Bench bench(config);
    bench.add(0xA0, std::make_unique<CountsFromPoll>(c.countsFrom));
    const BenchRun run = RunOnBench(bench);
    EXPECT_EQ(run.out,
              Found(0xA0) + "\r\n" +
                  ClockTest(0xA0, c.working,
                            std::string("Tuesday 07 March 1995 14:05:09.") + c.hundredths));
    // Each poll: a one-byte write of 0x01, then a one-byte read. The last read of the clock
    // is another such write, and the scan's probe another such read.
    EXPECT_EQ(Count(bench.wire(), "S A0 A 01 A P S A1 A .. N P"), c.polls);
    EXPECT_EQ(Count(bench.wire(), "S A0 A 01 A P") - 1, c.polls);
    EXPECT_EQ(Count(bench.wire(), "S A1 A .. N P") - 1, c.polls);
  }
}

TEST(ClockTest, StoppedClockGetsAThousandPolls) {
  Bench bench(ClockAt(0xA0, "2008-02-29 23:59:58", true));
  const BenchRun run = RunOnBench(bench);
  EXPECT_EQ(run.out,
            Found(0xA0) + "\r\n" + ClockTest(0xA0, false, "Friday 29 February 2008 23:59:58.00"));
  EXPECT_EQ(Count(bench.wire(), "S A0 A 01 A P S A1 A 00 N P"), 1000u);
  EXPECT_EQ(Count(bench.wire(), "S A0 A 01 A P") - 1, 1000u);  // and the last read's
  EXPECT_EQ(Count(bench.wire(), "S A1 A .. N P") - 1, 1000u);  // and the scan's probe
}

TEST(ClockTest, TwoClocksAreTestedEachAtItsAddress) {
  BenchConfig config = Devices({{"pcf8583", 0xA2}, {"pcf8583", 0xA0}});
  config.now = ParseDateTime("2000-12-31 12:30:00");
  Bench bench(config);
  const BenchRun run = RunOnBench(bench);
  EXPECT_EQ(run.out, Found(0xA0) + Found(0xA2) + "\r\n" +
                         ClockTest(0xA0, true, "Sunday 31 December 2000 12:30:00.01") +
                         ClockTest(0xA2, true, "Sunday 31 December 2000 12:30:00.01"));
  const std::string set = " A 01 A 00 A 00 A 30 A 12 A 31 A 12 A P";
  const size_t first = bench.wire().find("S A0" + set), second = bench.wire().find("S A2" + set);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

TEST(ClockTest, NamesOutsideTheTablesShowTheRawFields) {
  // A device that answers 0xFF to everything, and a clock that stopped answering after the
  // scan (its replies keep their all-ones start): weekday 7, month 0x1F, and a year base of
  // 0xFFFF that wraps when the year field 3 is added.
  const std::string line = "(weekday 7) 3F (month 1F) 2 FF:FF:FF.FF";
  BenchConfig ack = Devices({{"ack", 0xA0}});
  ack.now = ParseDateTime("2008-02-29 23:59:58");
  EXPECT_EQ(RunOnBench(ack).out, Found(0xA0) + "\r\n" + ClockTest(0xA0, true, line));

  BenchConfig gone = ClockAt(0xA2, "2008-02-29 23:59:58");
  gone.devices[0].vanishAfter = 1;
  EXPECT_EQ(RunOnBench(gone).out, Found(0xA2) + "\r\n" + ClockTest(0xA2, false, line));
}

// The model on its own, through its byte-level face, on a time the test moves.
class Pcf8583Test : public ::testing::Test {
 protected:
  void write(std::initializer_list<uint8_t> bytes) {
    chip.addressed(false);
    for (uint8_t byte : bytes) chip.received(byte);
    chip.ended();
  }
  std::vector<uint8_t> read(uint8_t from, int count) {
    write({from});
    chip.addressed(true);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(chip.nextByte());
    chip.ended();
    return bytes;
  }
  void pass(uint64_t hundredths) { now += hundredths * Pcf8583::TickNs; }

  uint64_t now = 0;
  Pcf8583 chip{0x50, false, [this] { return now; }};
};

TEST_F(Pcf8583Test, CarriesThroughTheCalendar) {
  struct Case {
    const char* what;
    std::vector<uint8_t> from, to;  // registers 0x01 to 0x06
  };
  for (const Case& c : {
           Case{"into the next day",
                {0x99, 0x59, 0x59, 0x23, 0x40 | 0x14, 3 << 5 | 0x06},
                {0x00, 0x00, 0x00, 0x00, 0x40 | 0x15, 4 << 5 | 0x06}},
           Case{"28 February, year 1",
                {0x99, 0x59, 0x59, 0x23, 0x40 | 0x28, 3 << 5 | 0x02},
                {0x00, 0x00, 0x00, 0x00, 0x40 | 0x01, 4 << 5 | 0x03}},
           Case{"28 February, year 0",
                {0x99, 0x59, 0x59, 0x23, 0x28, 3 << 5 | 0x02},
                {0x00, 0x00, 0x00, 0x00, 0x29, 4 << 5 | 0x02}},
           Case{"29 February, year 0",
                {0x99, 0x59, 0x59, 0x23, 0x29, 6 << 5 | 0x02},
                {0x00, 0x00, 0x00, 0x00, 0x01, 0 << 5 | 0x03}},
           Case{"30 April",
                {0x99, 0x59, 0x59, 0x23, 0x80 | 0x30, 1 << 5 | 0x04},
                {0x00, 0x00, 0x00, 0x00, 0x80 | 0x01, 2 << 5 | 0x05}},
           Case{"31 December, year 3",
                {0x99, 0x59, 0x59, 0x23, 0xC0 | 0x31, 5 << 5 | 0x12},
                {0x00, 0x00, 0x00, 0x00, 0x01, 6 << 5 | 0x01}},
           Case{"31 December, year 1",
                {0x99, 0x59, 0x59, 0x23, 0x40 | 0x31, 5 << 5 | 0x12},
                {0x00, 0x00, 0x00, 0x00, 0x80 | 0x01, 6 << 5 | 0x01}},
           Case{"a second",
                {0x99, 0x09, 0x00, 0x00, 0x01, 0x01},
                {0x00, 0x10, 0x00, 0x00, 0x01, 0x01}},
           Case{"seconds written past their limit wrap and carry",
                {0x99, 0x60, 0x10, 0x00, 0x01, 0x01},
                {0x00, 0x00, 0x11, 0x00, 0x01, 0x01}},
           Case{"12-hour, 11 PM to 12 AM",
                {0x99, 0x59, 0x59, 0xC0 | 0x11, 0x14, 0x06},
                {0x00, 0x00, 0x00, 0x80 | 0x12, 0x15, 1 << 5 | 0x06}},
           Case{"12-hour, 11 AM to 12 PM",
                {0x99, 0x59, 0x59, 0x80 | 0x11, 0x14, 0x06},
                {0x00, 0x00, 0x00, 0xC0 | 0x12, 0x14, 0x06}},
           Case{"12-hour, 12 PM to 1 PM",
                {0x99, 0x59, 0x59, 0xC0 | 0x12, 0x14, 0x06},
                {0x00, 0x00, 0x00, 0xC0 | 0x01, 0x14, 0x06}},
       }) {
    SCOPED_TRACE(c.what);
    write({0x01, c.from[0], c.from[1], c.from[2], c.from[3], c.from[4], c.from[5]});
    EXPECT_EQ(read(0x01, 6), c.from);
    pass(1);
    EXPECT_EQ(read(0x01, 6), c.to);
  }
}

TEST_F(Pcf8583Test, CountsHundredthsOnSimulatedTime) {
  write({0x01, 0x00, 0x00});
  now += Pcf8583::TickNs - 1;
  EXPECT_EQ(read(0x01, 1)[0], 0x00);
  pass(1);
  EXPECT_EQ(read(0x01, 1)[0], 0x01);
  pass(6099);  // 60.99 s more
  EXPECT_EQ(read(0x01, 3), (std::vector<uint8_t>{0x00, 0x01, 0x01}));
}

TEST_F(Pcf8583Test, PointerPersistsAndWrapsAfterTheLastRegister) {
  write({0xFF, 0x5A, 0x00});  // 0x5A into 0xFF, then 0x00 into the control register
  EXPECT_EQ(chip.pointer(), 0x01);
  write({0xFE});
  chip.addressed(true);
  EXPECT_EQ(chip.nextByte(), 0x00);
  EXPECT_EQ(chip.nextByte(), 0x5A);
  EXPECT_EQ(chip.nextByte(), 0x00);  // register 0x00 after 0xFF
  chip.ended();
  chip.addressed(true);  // a read starts where the last access left the pointer
  EXPECT_EQ(chip.nextByte(), 0x00);
  EXPECT_EQ(chip.pointer(), 0x02);
  write({0x0A, 0xD8, 0x07});  // free while the alarm is off
  EXPECT_EQ(read(0x0A, 2), (std::vector<uint8_t>{0xD8, 0x07}));
}

TEST_F(Pcf8583Test, StopBitAndMaskFlag) {
  write({0x00, 0x80, 0x00, 0x00});  // stop counting
  pass(500);
  EXPECT_EQ(read(0x01, 2), (std::vector<uint8_t>{0x00, 0x00}));
  write({0x00, 0x00});
  pass(500);
  EXPECT_EQ(read(0x01, 2), (std::vector<uint8_t>{0x00, 0x05}));
  write({0x05, 0xE9, 0xE5});  // year 3, day 29; weekday 7 (as written), month 5
  write({0x00, 0x08});        // mask flag
  EXPECT_EQ(read(0x05, 2), (std::vector<uint8_t>{0x29, 0x05}));
  write({0x00, 0x00});
  EXPECT_EQ(read(0x05, 2), (std::vector<uint8_t>{0xE9, 0xE5}));
}

TEST(Pcf8583StoppedTest, KeepsWhatIsWrittenAndNeverCounts) {
  uint64_t now = 0;
  Pcf8583 chip(0x50, true, [&now] { return now; });
  now = 100 * Pcf8583::TickNs;
  EXPECT_EQ(chip.reg(0x05), 0x01);  // power-on: day 1
  EXPECT_EQ(chip.reg(0x06), 0x01);  // month 1
  chip.addressed(false);
  for (uint8_t byte : {0x01, 0x99, 0x59}) chip.received(byte);  // 0.99 s into a minute
  chip.ended();
  now += 6000 * Pcf8583::TickNs;
  EXPECT_EQ(chip.reg(0x01), 0x99);
  EXPECT_EQ(chip.reg(0x02), 0x59);
}

// A text not in the form is told apart from a date or time that does not exist.
TEST(ClockCommandLineTest, NowMustBeADateAndTime) {
  struct Case {
    const char* now;
    bool exists;
  };
  for (const Case& c : {Case{"2008-02-30 00:00:00", false}, Case{"2007-02-29 00:00:00", false},
                        Case{"2008-13-01 00:00:00", false}, Case{"2008-02-29 24:00:00", false},
                        Case{"2008-02-29 23:60:00", false}, Case{"0000-01-01 00:00:00", false},
                        Case{"2008-02-29 23:59", true}, Case{"2008-02-29T23:59:58", true},
                        Case{"+008-02-29 23:59:58", true}, Case{"2008-02-29 23:59:58 ", true}}) {
    SCOPED_TRACE(c.now);
    const ProcessResult run = RunBench({"--now", c.now});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("--now takes a date and time \"YYYY-MM-DD HH:MM:SS\""),
              c.exists ? 0 + std::string("iictest-bench: ").size() : std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("is no date and time that exists") != std::string::npos, !c.exists)
        << run.err;
  }
  EXPECT_EQ(ParseDateTime("2000-02-29 00:00:00")->weekday, 2);  // a Tuesday
  EXPECT_EQ(ParseDateTime("1900-03-01 00:00:00")->weekday, 4);  // 1900 had no 29 February
  EXPECT_FALSE(ParseDateTime("1900-02-29 00:00:00"));
}

}  // namespace

namespace {

// The longest access time the bench takes is one at which every transfer of the clock test
// lasts less than one of the chip's hundredths, as on any real bus; longer, and a transfer
// would outlast several, its fields torn between them.
TEST(ClockTest, EveryTransferFitsInAHundredthAtTheLongestAccessTime) {
  BenchConfig config = ClockAt(0xA0, "2008-12-31 23:59:59");
  config.accessNs = LongestAccessNs;
  Bench bench(config);
  uint64_t start = 0, longest = 0;
  bool scl = true, sda = true;
  bench.bus().watch([&](bool nowScl, bool nowSda) {
    if (scl && nowScl && sda && !nowSda) start = bench.port().accessStartNs();  // START
    if (scl && nowScl && !sda && nowSda && start != 0)                          // STOP
      longest = std::max(longest, bench.port().nowNs() - start);
    scl = nowScl;
    sda = nowSda;
  });
  const BenchRun run = RunOnBench(bench);
  // Read a few hundredths after it was set, no field torn.
  const std::string expected =
      Found(0xA0) + "\r\n" + ClockTest(0xA0, true, "Wednesday 31 December 2008 23:59:59.0X");
  const size_t hundredths = expected.find('X');
  ASSERT_EQ(run.out.size(), expected.size());
  EXPECT_EQ(run.out.substr(0, hundredths), expected.substr(0, hundredths));
  EXPECT_GE(run.out[hundredths], '1');
  EXPECT_LE(run.out[hundredths], '9');
  EXPECT_GT(longest, Pcf8583::TickNs * 9 / 10);  // the limit is no lower than it must be
  EXPECT_LT(longest, Pcf8583::TickNs);
}

}  // namespace
