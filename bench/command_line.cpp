/*
 * Turns the program's arguments into a CommandLine, or into the one line of text that says what is
 * wrong with them. ParseCommandLine walks argv once, sets the plain flags itself and hands each
 * option that has a value to Parser, which writes the result into the same CommandLine. The
 * helpers below it check one piece of text each and throw UsageError at the first mistake;
 * ParseCommandLine catches it and stores it as the error. Rules that involve several options wait
 * for Parser::finish(), because options may come in any order.
 */
#include "bench/command_line.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <set>
#include <string_view>

#include "bench/date_time.hpp"

// The limits and names here are plain text, while the parser takes them from LongestAccessNs,
// LargestI2cBus, LongestUdelayUs, Kinds and SystemFaults. A change to one of those needs the same
// change here.
const char* const UsageText =
    "Usage: iictest-bench [OPTION]...\n"
    "       iictest-bench [OPTION]... -- PROGRAM [ARG]...\n"
    "Runs the I2C test program on a simulated printer port, adapter and chips. With\n"
    "PROGRAM (looked up on PATH), runs that instead, unmodified, on the same\n"
    "simulated system, which also has a kernel I2C adapter, /dev/i2c-1, on the bus.\n"
    "\n"
    "  --device KIND@ADDR[,SETTING]...\n"
    "                      put a device on the bus; repeatable (below)\n"
    "  --port bidir|spp    a bidirectional port (default) or a standard one\n"
    "  --sense data|ctrl   where the linked program reads SDA back: as iictest-data\n"
    "                      (default) or as iictest-ctrl; not with a PROGRAM\n"
    "  --now \"YYYY-MM-DD HH:MM:SS\"\n"
    "                      the local date and time the program reads (default: the\n"
    "                      system's); the weekday follows from the date\n"
    "  --fault FAULT       something wrong with the world (below); repeatable\n"
    "  --trace FILE        write the lines as a Value Change Dump: scl and sda; the\n"
    "                      port's pin1, pin14, pin2 and data_input; the kernel\n"
    "                      adapter's gpio_scl and gpio_sda\n"
    "  --stats             after the run, write figures to standard error\n"
    "  --access-ns N       simulated time of one port access, 1 to 20000 (default\n"
    "                      1000); beyond 20 us a transfer to the clock calendar\n"
    "                      outlasts one of its hundredths\n"
    "  --program PATH      the same as -- PATH: a shipped iictest-data or\n"
    "                      iictest-ctrl, or any program, to run on this bench\n"
    "  --grant GRANT       with a PROGRAM: what the system grants it (below)\n"
    "  --i2c-bus N         with a PROGRAM: the kernel adapter is /dev/i2c-N, N from\n"
    "                      0 to 1023 (default 1)\n"
    "  --i2c-udelay US     with a PROGRAM: the kernel adapter's half clock period,\n"
    "                      1 to 100 us (default 5, about 100 kHz; 50 is 10 kHz)\n"
    "  --help, -h          this text\n"
    "  --version           the version\n"
    "\n"
    "KIND and where it sits:\n"
    "  pcf8574  I/O expander, 40 to 4E; pins=HH: the levels held on P7..P0 from\n"
    "           outside (a 0 bit holds that pin low; default FF)\n"
    "  pcf8591  A/D and D/A converter, 90 to 9E; ain0=HH: the code that converting\n"
    "           AIN0 gives (default: AOUT is wired to AIN0)\n"
    "  pcf8583  clock calendar, A0 or A2; stopped: keeps what is written, never\n"
    "           counts\n"
    "  ack      acknowledges everything and sends FF, anywhere; takes=N: acknowledges\n"
    "           only the first N bytes of a write\n"
    "ADDR: the write-form address in hex, with or without 0x, even, 00 to FE, or a\n"
    "range LO-HI with a device at every even address in it. Any kind takes\n"
    "vanish=N: it answers its address N times, then never again; and bound: a\n"
    "kernel driver holds its address (I2C_SLAVE says EBUSY). --device none is an\n"
    "empty bus. Without --device: pcf8574@40, ack@70, pcf8591@90, pcf8583@A0.\n"
    "\n"
    "GRANT:\n"
    "  direct  ioperm opens any port, and /dev/parport0 (the port at 0x378) is\n"
    "          there too (the default)\n"
    "  ppdev   ioperm is refused; only /dev/parport0 is there\n"
    "  none    neither: no port can be reached\n"
    "\n"
    "FAULT:\n"
    "  sda-low           something holds SDA low for the whole run: every address\n"
    "                    answers, and every byte read is 00\n"
    "  and, with a PROGRAM, faults of the system it runs on:\n"
    "  lockdown          the kernel is locked down: ioperm is refused even to root\n"
    "  no-port-io        the kernel offers programs no port I/O: ioperm says ENOSYS\n"
    "  no-parport        the kernel's one printer port is at 0x278, none at 0x378\n"
    "  ppdev-unloaded    the ppdev module is not loaded: there is no /dev/parport0\n"
    "  ppdev-denied      /dev/parport0 may not be opened\n"
    "  ppdev-held        another program holds the port and never lets go\n"
    "  i2c-dev-unloaded  the i2c-dev module is not loaded: there is no /dev/i2c-N\n"
    "  i2c-denied        /dev/i2c-N may not be opened\n"
    "  smbus-only        the adapter does SMBus commands alone, no plain transfers\n"
    "  i2c-timeout       the adapter answers every transfer with a timeout, as a USB\n"
    "                    bridge that has stopped answering\n";

// IICTEST_VERSION must be a string literal, since the compiler joins it to its neighbours.
const char* const VersionText = "iictest-bench " IICTEST_VERSION "\n";

namespace {

// What ParseDevice checks a device against. Both ends of the address range are inclusive and even,
// so 0x40 to 0x4E allows eight addresses.
struct Kind {
  std::string_view name;
  unsigned low, high;        // where its address pins can put it, write form
  std::string_view setting;  // the name of its own setting, if any
};

// The setting's name here only permits it for the kind. ApplySetting has a branch of its own for
// each, so a new setting needs both.
constexpr Kind Kinds[] = {{"ack", 0x00, 0xFE, "takes"},
                          {"pcf8574", 0x40, 0x4E, "pins"},
                          {"pcf8591", 0x90, 0x9E, "ain0"},
                          {"pcf8583", 0xA0, 0xA2, "stopped"}};

// One system fault as the user writes it, and the flag that ParseFault sets for it.
struct FaultName {
  std::string_view name;
  SystemFault fault;
  bool needsPpdev;  // a fault of the way through /dev/parport0, which --grant none lacks
};

// sda-low is not in this table: it is a fault of the bus and goes into the world's configuration,
// so it needs no program to run. A name added here must also be added to the message at the end of
// ParseFault.
constexpr FaultName SystemFaults[] = {{"lockdown", SystemFault::Lockdown, false},
                                      {"no-port-io", SystemFault::NoPortIo, false},
                                      {"no-parport", SystemFault::NoParport, true},
                                      {"ppdev-unloaded", SystemFault::PpdevUnloaded, true},
                                      {"ppdev-denied", SystemFault::PpdevDenied, true},
                                      {"ppdev-held", SystemFault::PpdevHeld, true},
                                      {"i2c-dev-unloaded", SystemFault::I2cDevUnloaded, false},
                                      {"i2c-denied", SystemFault::I2cDenied, false},
                                      {"smbus-only", SystemFault::SmbusOnly, false},
                                      {"i2c-timeout", SystemFault::I2cTimeout, false}};

// Thrown by everything that parses here. The text carries neither the program's name nor the hint
// about --help, which ParseCommandLine adds. It derives from no standard exception, so a handler
// for std::exception does not catch it.
struct UsageError {
  std::string text;
};

// At least two capital digits, so that 0 reads 00. The callers pass addresses of at most FE, which
// fit the buffer with room to spare.
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// A value as the user gave it, in quotes, with every control byte and every byte from 0x7F
// escaped (C1 controls among them), so that the message stays one line of plain text.
std::string Quoted(std::string_view text) {
  std::string shown = "'";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and print as FFFFFFC3 below; as
    // unsigned char it prints as C3.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\\') {
      // A backslash is doubled so that a typed backslash followed by n can be told from a real
      // newline, which shows as a single backslash and n.
      shown += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Backslash, x, two digits and the final zero take five of the eight bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown + "'";
}

// TooLarge is kept apart from NotANumber so that a caller can name the limit to someone who wrote
// a proper number.
enum class Number { Fine, NotANumber, TooLarge };

// All of text as a number in base, which has no sign.
template <typename T>
Number ParseNumber(std::string_view text, int base, T& value) {
  // from_chars skips no spaces, takes no 0x and stops at the first character that does not fit, so
  // "12x" ends early and fails the test of end below. On an error it leaves value as it was.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The form is checked before the size. For a number too large, end still lies past all its
  // digits, so a long row of nines passes here and is TooLarge, while the same row with an x after
  // it is NotANumber. The minus sign has to be refused by hand because from_chars accepts it for a
  // signed T, as in ParseCount.
  if (text.empty() || text[0] == '-' || text[0] == '+' || end != text.data() + text.size())
    return Number::NotANumber;
  if (error == std::errc::result_out_of_range) return Number::TooLarge;
  return error == std::errc() ? Number::Fine : Number::NotANumber;
}

// Reads one address; device is the whole --device value and serves only the messages. "0x40" and
// "40" both give 64.
unsigned ParseAddress(std::string_view text, std::string_view device) {
  std::string_view digits = text;
  // A bare "0x" has only two characters and keeps its prefix, so it fails as a number instead of
  // becoming empty text.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  unsigned value = 0;
  const Number number = ParseNumber(digits, 16, value);
  if (number == Number::NotANumber)
    throw UsageError{Quoted(text) + " in " + Quoted(device) + " is not a hex address"};
  // Both tests are needed: when the number does not fit an unsigned, value is still 0 and would
  // pass the comparison.
  if (number == Number::TooLarge || value > 0xFE)
    throw UsageError{"address " + Quoted(text) + " in " + Quoted(device) +
                     " is out of range: addresses run from 00 to FE"};
  // On the I2C bus the lowest bit of the address byte tells a read from a write and is 0 for a
  // write, so the 7-bit address 0x20 is given as 40 and 41 is refused.
  if (value % 2 != 0)
    throw UsageError{"address " + Quoted(text) + " in " + Quoted(device) +
                     " is odd: addresses are in write form, and even"};
  return value;
}

// Reads one or more hex digits without a prefix: "F" gives 15, "1F" gives 31, and "0x1F" is
// refused. setting is the whole text, such as "pins=1F", for the messages.
uint8_t ParseByte(std::string_view text, std::string_view setting) {
  unsigned value = 0;
  const Number number = ParseNumber(text, 16, value);
  if (number == Number::NotANumber)
    throw UsageError{Quoted(setting) + " needs a hex byte, 00 to FF"};
  if (number == Number::TooLarge || value > 0xFF)
    throw UsageError{Quoted(setting) + " is too large: a byte runs from 00 to FF"};
  return static_cast<uint8_t>(value);
}

uint64_t ParseAccessTime(std::string_view text) {
  uint64_t value = 0;
  const Number number = ParseNumber(text, 10, value);
  // Built before the checks because both messages contain it.
  const std::string range = "--access-ns takes a whole number of nanoseconds from 1 to " +
                            std::to_string(LongestAccessNs);
  // Zero has the right form but is below the range, so it shares the message for text that is no
  // number; only values above the range get the explanation about hundredths.
  if (number == Number::NotANumber || (number == Number::Fine && value < 1))
    throw UsageError{range + ", not " + Quoted(text)};
  if (number == Number::TooLarge || value > LongestAccessNs)
    throw UsageError{Quoted(text) + " is too large: " + range +
                     " (beyond that a transfer to the clock calendar outlasts one of its "
                     "hundredths)"};
  return value;
}

// Zero is accepted, and the upper limit is that of int, which ParseNumber enforces through the
// type of value.
int ParseCount(std::string_view text, std::string_view setting) {
  int value = 0;
  const Number number = ParseNumber(text, 10, value);
  if (number == Number::NotANumber)
    throw UsageError{Quoted(setting) + " needs a whole number of 0 or more"};
  if (number == Number::TooLarge)
    throw UsageError{Quoted(setting) + " is too large: at most " +
                     std::to_string(std::numeric_limits<int>::max())};
  return value;
}

// vanish=N on any kind; pins=HH, ain0=HH or stopped on the kind that has it. Each once.
void ApplySetting(const Kind& kind, std::string_view setting, std::string_view device,
                  std::set<std::string_view>& given, DeviceSpec& chip) {
  // A comma at the end, as in "pcf8574@40,", or two in a row lead here.
  if (setting.empty())
    throw UsageError{"an empty setting in " + Quoted(device) + " (a comma too many?)"};
  const size_t equals = setting.find('=');
  const bool valued = equals != std::string_view::npos;
  // Without an equals sign, equals is npos and substr gives the whole setting as the name.
  const std::string_view name = setting.substr(0, equals);
  const std::string_view argument = valued ? setting.substr(equals + 1) : "";
  // Each branch also asks whether a value was given, so "pins" alone and "stopped=1" both fall
  // through to the unknown setting, as does pins=FF on a pcf8591. vanish and bound are not
  // compared with kind.setting, since they suit every kind.
  if (valued && name == "vanish")
    chip.vanishAfter = ParseCount(argument, setting);
  else if (valued && name == "takes" && name == kind.setting)
    chip.takes = ParseCount(argument, setting);
  else if (valued && name == "pins" && name == kind.setting)
    chip.pins = ParseByte(argument, setting);
  else if (valued && name == "ain0" && name == kind.setting)
    chip.ain0 = ParseByte(argument, setting);
  else if (!valued && name == "stopped" && name == kind.setting)
    chip.stopped = true;
  else if (!valued && name == "bound")
    chip.bound = true;
  else
    throw UsageError{"unknown setting " + Quoted(setting) + " for " + std::string(kind.name)};
  // Only the name is compared, so "vanish=1,vanish=2" is refused. The second value has been stored
  // by then, which does no harm because the throw ends the whole parse.
  if (!given.insert(name).second)
    throw UsageError{"setting " + Quoted(name) + " given twice in " + Quoted(device)};
}

// Adds one DeviceSpec for each address of a KIND@ADDR[,SETTING]... text. "pcf8591@90-94,ain0=80"
// adds three, at 90, 92 and 94, each with ain0 set to 0x80. taken carries the addresses in use
// from one --device to the next.
void ParseDevice(std::string_view text, WorldConfig& config, std::set<unsigned>& taken) {
  // text is cut down below; the messages still need the whole of it.
  const std::string_view all = text;
  const size_t at = text.find('@');
  if (at == std::string_view::npos) throw UsageError{"device " + Quoted(all) + " is not KIND@ADDR"};
  const std::string_view kindName = text.substr(0, at);
  const Kind* kind = nullptr;
  for (const Kind& k : Kinds)
    if (k.name == kindName) kind = &k;
  if (kind == nullptr)
    throw UsageError{"unknown device kind " + Quoted(kindName) + " in " + Quoted(all)};
  text.remove_prefix(at + 1);
  const size_t comma = text.find(',');
  const std::string_view where = text.substr(0, comma);

  // A template for the range: the address 0 is a placeholder that the last loop overwrites before
  // each copy is stored.
  DeviceSpec chip{std::string(kind->name), 0};
  // Settings are read before the address, so when both are wrong the message is about the setting.
  if (comma != std::string_view::npos) {
    std::set<std::string_view> given;
    std::string_view settings = text.substr(comma + 1);
    // The test for the end comes after the call, so that the empty piece behind a final comma
    // still reaches ApplySetting and is refused.
    for (;;) {
      const size_t next = settings.find(',');
      ApplySetting(*kind, settings.substr(0, next), all, given, chip);
      if (next == std::string_view::npos) break;
      settings.remove_prefix(next + 1);
    }
  }

  // Only the first dash splits the range. In "40-44-46" the upper end is "44-46", which
  // ParseAddress rejects, and "-44" has an empty lower end, which it rejects too.
  const size_t dash = where.find('-');
  const unsigned low = ParseAddress(where.substr(0, dash), all);
  const unsigned high =
      dash == std::string_view::npos ? low : ParseAddress(where.substr(dash + 1), all);
  if (high < low)
    throw UsageError{"range " + Quoted(where) + " in " + Quoted(all) + " runs backwards"};
  // With low no greater than high, checking the two ends covers every address between them.
  if (low < kind->low || high > kind->high)
    throw UsageError{std::string(kind->name) + " sits only at " + Hex(kind->low) + " to " +
                     Hex(kind->high) + ", not at " + std::string(where)};
  // The counter is an unsigned, not a byte: after FE it becomes 0x100 and the loop ends, where a
  // byte would wrap to 0 and go on. Both ends are even, so steps of 2 land exactly on high.
  for (unsigned address = low; address <= high; address += 2) {
    // Catches an overlap with an earlier --device as well, such as ack@00-FE after pcf8574@40.
    if (!taken.insert(address).second) throw UsageError{"two devices at address " + Hex(address)};
    chip.address = static_cast<uint8_t>(address);
    config.devices.push_back(chip);
  }
}

// Each fault once; any number of them.
void ParseFault(std::string_view fault, CommandLine& line, std::set<std::string>& given) {
  if (!given.insert(std::string(fault)).second)
    throw UsageError{"--fault " + Quoted(fault) + " given twice"};
  if (fault == "sda-low") {
    line.world.sdaHeldLow = true;
    return;
  }
  for (const FaultName& f : SystemFaults) {
    if (f.name != fault) continue;
    // Each fault is a bit mask, so several can be set together; CheckTogether asks for them one at
    // a time.
    line.faults.bits |= static_cast<unsigned>(f.fault);
    return;
  }
  throw UsageError{
      "--fault takes sda-low, lockdown, no-port-io, no-parport, ppdev-unloaded, "
      "ppdev-denied, ppdev-held, i2c-dev-unloaded, i2c-denied, smbus-only or i2c-timeout, "
      "not " +
      Quoted(fault)};
}

// Whether the options given fit together.
void CheckTogether(const CommandLine& line, const std::set<std::string_view>& given) {
  const bool program = !line.program.empty();
  if (line.senseOnData && program)
    throw UsageError{
        "--sense does not go with a program to run: the program's build decides where it "
        "reads SDA"};
  // Looks at which options were written, not at their values, so "--grant direct" without a
  // program is refused even though it is the default.
  for (const char* option : {"--grant", "--i2c-bus", "--i2c-udelay"})
    if (given.count(option) != 0 && !program)
      throw UsageError{std::string(option) +
                       " goes with a program to run (-- PROGRAM or --program): it is about "
                       "the system that program runs on"};
  // Goes by the table's order, so with several misplaced faults the message names the first in the
  // table, not the first on the command line.
  for (const FaultName& f : SystemFaults) {
    if (!line.faults.has(f.fault)) continue;
    if (!program)
      throw UsageError{"--fault " + std::string(f.name) +
                       " goes with a program to run (-- PROGRAM or --program): it is a fault "
                       "of the system that program runs on"};
    if (f.needsPpdev && line.grant == Grant::None)
      throw UsageError{"--fault " + std::string(f.name) +
                       " does not go with --grant none: it is a fault of the way through "
                       "/dev/parport0, which that grant does not offer"};
  }
}

// A whole number from low to high, for option.
unsigned ParseWithin(std::string_view option, std::string_view text, unsigned low, unsigned high,
                     const char* unit) {
  // One message serves text that is no number and a number out of range. unit is inserted before
  // "from" and must be empty or end in a space: "of us " gives "takes a whole number of us from 1
  // to ...".
  unsigned value = 0;
  const Number number = ParseNumber(text, 10, value);
  // number has to be tested as well as the range: after a failure value is still 0, which
  // --i2c-bus, whose lowest value is 0, would accept.
  if (number != Number::Fine || value < low || value > high)
    throw UsageError{std::string(option) + " takes a whole number " + unit + "from " +
                     std::to_string(low) + " to " + std::to_string(high) + ", not " + Quoted(text)};
  return value;
}

// Holds what must be remembered from one option to the next. Call option() for each option with a
// value, then finish() once. The CommandLine must outlive it, since it keeps only a reference.
class Parser {
 public:
  explicit Parser(CommandLine& line) : line_(line) {}

  // Expects a name that TakesValue accepts; another name would be recorded as given and change
  // nothing else.
  void option(std::string_view option, std::string_view value) {
    if (option == "--device") {
      device(value);
      return;
    }
    if (option == "--fault") {
      ParseFault(value, line_, faults_);
      return;
    }
    // --device and --fault have returned by now because they may be repeated; every option that
    // gets this far may come once.
    if (!given_.insert(option).second) throw UsageError{std::string(option) + " given twice"};
    if (option == "--now") {
      // ParseDateTime wants text that ends in a zero byte, which a string_view does not promise.
      const std::string now(value);
      CalendarTime time{};
      const DateTimeError error = ParseDateTime(now.c_str(), time);
      if (error == DateTimeError::NotTheForm)
        throw UsageError{"--now takes a date and time \"YYYY-MM-DD HH:MM:SS\", not " +
                         Quoted(value)};
      if (error == DateTimeError::NoSuchDate)
        throw UsageError{"--now " + Quoted(value) +
                         " is no date and time that exists: a month from 01 to 12, a day that "
                         "month has, 00:00:00 to 23:59:59"};
      line_.world.now = time;
    } else if (option == "--trace") {
      if (value.empty()) throw UsageError{"--trace needs the name of a file"};
      line_.trace = value;
    } else if (option == "--access-ns") {
      line_.world.accessNs = ParseAccessTime(value);
    } else if (option == "--port") {
      // The type is spelled out because it cannot be deduced from the nested braces.
      line_.world.port = Choose<PortKind>(
          option, value, {{"bidir", PortKind::Bidirectional}, {"spp", PortKind::Standard}});
    } else if (option == "--sense") {
      line_.senseOnData = Choose<bool>(option, value, {{"data", true}, {"ctrl", false}});
    } else if (option == "--program") {
      if (value.empty()) throw UsageError{"--program needs the path of a program"};
      // The value becomes a list of one, the program without arguments, even if it contains
      // spaces. Arguments can be given only after "--".
      line_.program = {std::string(value)};
    } else if (option == "--i2c-bus") {
      line_.i2cBus = ParseWithin(option, value, 0, LargestI2cBus, "");
    } else if (option == "--i2c-udelay") {
      line_.world.udelayUs = ParseWithin(option, value, 1, LongestUdelayUs, "of us ");
    } else if (option == "--grant") {
      line_.grant = Choose<Grant>(
          option, value,
          {{"direct", Grant::Direct}, {"ppdev", Grant::Ppdev}, {"none", Grant::None}});
    }
  }

  void device(std::string_view value) {
    // Finds the conflict in either order: "none" is refused once an address is taken, and a device
    // is refused once "none" was given. "none" twice passes.
    if (value == "none" ? !taken_.empty() : noDevice_)
      throw UsageError{"--device none is an empty bus: it goes with no other --device"};
    // Set for "none" too, so that finish() leaves the bus empty instead of filling in the typical
    // devices.
    anyDevice_ = true;
    if (value == "none")
      noDevice_ = true;
    else
      ParseDevice(value, line_.world, taken_);
  }

  void finish() {
    CheckTogether(line_, given_);
    if (!anyDevice_) line_.world.devices = TypicalDevices();
  }

 private:
  // Returns the value paired with the matching name. If none matches, the loop has collected every
  // name for the message: "--port takes bidir or spp, not 'x'".
  template <typename T>
  static T Choose(std::string_view option, std::string_view value,
                  std::initializer_list<std::pair<std::string_view, T>> choices) {
    std::string names;
    for (const auto& [name, chosen] : choices) {
      if (name == value) return chosen;
      names += (names.empty() ? "" : " or ") + std::string(name);
    }
    throw UsageError{std::string(option) + " takes " + names + ", not " + Quoted(value)};
  }

  CommandLine& line_;
  // Views of the strings in argv, which therefore have to outlast the parser. CheckTogether reads
  // this set as well.
  std::set<std::string_view> given_;
  std::set<std::string> faults_;
  // Write-form addresses in use, over all --device options.
  std::set<unsigned> taken_;
  bool anyDevice_ = false, noDevice_ = false;
};

// Must agree with Parser::option(): a name missing here is reported as an unknown option, even if
// that method has a branch for it.
bool TakesValue(std::string_view option) {
  for (std::string_view name : {"--device", "--port", "--sense", "--now", "--fault", "--trace",
                                "--access-ns", "--program", "--grant", "--i2c-bus", "--i2c-udelay"})
    if (option == name) return true;
  return false;
}

}  // namespace

// A mistake does not clear what was read before it, so the caller has to look at error before it
// relies on the rest. --help does not stop the walk: with an unknown option after it, both help
// and error are set.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  Parser parser(line);
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view option = argv[i];
      if (option == "--help" || option == "-h") {
        line.help = true;
      } else if (option == "--version") {
        line.version = true;
      } else if (option == "--stats") {
        line.stats = true;
      } else if (option == "--") {
        // Only --program before "--" can clash, since everything after "--" belongs to the program
        // and is not read as options.
        if (!line.program.empty())
          throw UsageError{"--program and -- both name a program: give one of them"};
        if (i + 1 >= argc) throw UsageError{"-- needs the PROGRAM to run after it"};
        // Takes the rest of argv as it stands: after "-- ls -l" the list is "ls" and "-l".
        line.program.assign(argv + i + 1, argv + argc);
        if (line.program[0].empty()) throw UsageError{"-- needs the PROGRAM to run after it"};
        break;
      } else if (TakesValue(option)) {
        if (i + 1 >= argc) throw UsageError{std::string(option) + " needs a value"};
        // The next argument is the value whatever it looks like, so "--trace --stats" writes a
        // trace to a file named --stats. The increment keeps the loop from reading it again as an
        // option.
        const std::string_view value = argv[++i];
        parser.option(option, value);
      } else {
        throw UsageError{"unknown option " + Quoted(option)};
      }
    }
    // Inside the try block because the checks across options throw UsageError too.
    parser.finish();
  } catch (const UsageError& error) {
    line.error = "iictest-bench: " + error.text + " (see iictest-bench --help)";
  }
  return line;
}
