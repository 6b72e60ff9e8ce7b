#include "bench/command_line.hpp"

#include <charconv>
#include <cstdio>
#include <set>
#include <string_view>

#include "bench/date_time.hpp"

const char* const UsageText =
    "Usage: iictest-bench [OPTION]...\n"
    "Runs the I2C test program on a simulated printer port, adapter and chips.\n"
    "\n"
    "  --device KIND@ADDR[,SETTING]...  put a device on the bus; repeatable\n"
    "  --port bidir|spp                 bidirectional port (default) or standard port\n"
    "  --sense data|ctrl                where SDA is read back: as iictest-data (default)\n"
    "                                   or iictest-ctrl\n"
    "  --now \"YYYY-MM-DD HH:MM:SS\"      the local date and time the program reads (default:\n"
    "                                   the system's); the weekday follows from the date\n"
    "  --fault sda-low                  something holds SDA low for the whole run\n"
    "  --trace FILE                     write the lines as a Value Change Dump (signals scl,\n"
    "                                   sda, pin1, pin14, pin2, data_input)\n"
    "  --stats                          after the run, write figures to standard error\n"
    "  --access-ns N                    simulated time of one port access (default 1000)\n"
    "  --program PATH                   run the shipped iictest-data or iictest-ctrl at PATH\n"
    "                                   on this bench instead of the built-in program (not\n"
    "                                   with --sense: the program's build decides)\n"
    "  --help                           this text\n"
    "\n"
    "KIND and where it sits:\n"
    "  pcf8574  I/O expander, 40 to 4E; pins=HH: the levels held on P7..P0 from outside\n"
    "           (a 0 bit holds that pin low; default FF)\n"
    "  pcf8591  A/D and D/A converter, 90 to 9E; ain0=HH: the code that converting AIN0\n"
    "           gives (default: AOUT is wired to AIN0)\n"
    "  pcf8583  clock calendar, A0 or A2; stopped: keeps what is written, never counts\n"
    "  ack      acknowledges everything and sends FF, anywhere\n"
    "ADDR: the write-form address in hex, with or without 0x, even, 00 to FE, or a range\n"
    "LO-HI with a device at every even address in it. Any kind takes vanish=N: it answers\n"
    "its address N times, then never again. --device none is an empty bus. Without\n"
    "--device: pcf8574@40, ack@70, pcf8591@90, pcf8583@A0.\n";

namespace {

struct Kind {
  std::string_view name;
  unsigned low, high;        // where its address pins can put it, write form
  std::string_view setting;  // the name of its own setting, if any
};

constexpr Kind Kinds[] = {{"ack", 0x00, 0xFE, ""},
                          {"pcf8574", 0x40, 0x4E, "pins"},
                          {"pcf8591", 0x90, 0x9E, "ain0"},
                          {"pcf8583", 0xA0, 0xA2, "stopped"}};

struct UsageError {
  std::string text;
};

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

unsigned ParseAddress(std::string_view text, std::string_view device) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw UsageError{"'" + std::string(text) + "' in '" + std::string(device) +
                     "' is not a hex address"};
  if (value > 0xFE)
    throw UsageError{"address " + std::string(text) + " in '" + std::string(device) +
                     "' is out of range: addresses run from 00 to FE"};
  if (value % 2 != 0)
    throw UsageError{"address " + std::string(text) + " in '" + std::string(device) +
                     "' is odd: addresses are in write form, and even"};
  return value;
}

uint8_t ParseByte(std::string_view text, std::string_view setting) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || text.size() > 2 || error != std::errc() || end != text.data() + text.size())
    throw UsageError{"'" + std::string(setting) + "' needs a hex byte, 00 to FF"};
  return static_cast<uint8_t>(value);
}

uint64_t ParseAccessTime(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 1'000'000'000)
    throw UsageError{
        "--access-ns takes a whole number of nanoseconds from 1 to 1000000000, "
        "not '" +
        std::string(text) + "'"};
  return value;
}

int ParseCount(std::string_view text, std::string_view setting) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
    throw UsageError{"'" + std::string(setting) + "' needs a whole number of 0 or more"};
  return value;
}

// vanish=N on any kind; pins=HH, ain0=HH or stopped on the kind that has it.
void ApplySetting(const Kind& kind, std::string_view setting, DeviceSpec& chip) {
  const size_t equals = setting.find('=');
  const bool valued = equals != std::string_view::npos;
  const std::string_view name = setting.substr(0, equals);
  const std::string_view argument = valued ? setting.substr(equals + 1) : "";
  if (valued && name == "vanish")
    chip.vanishAfter = ParseCount(argument, setting);
  else if (valued && name == "pins" && name == kind.setting)
    chip.pins = ParseByte(argument, setting);
  else if (valued && name == "ain0" && name == kind.setting)
    chip.ain0 = ParseByte(argument, setting);
  else if (!valued && name == "stopped" && name == kind.setting)
    chip.stopped = true;
  else
    throw UsageError{"unknown setting '" + std::string(setting) + "' for " +
                     std::string(kind.name)};
}

void ParseDevice(std::string_view text, WorldConfig& config, std::set<unsigned>& taken) {
  const std::string_view all = text;
  const size_t at = text.find('@');
  if (at == std::string_view::npos)
    throw UsageError{"device '" + std::string(all) + "' is not KIND@ADDR"};
  const std::string_view kindName = text.substr(0, at);
  const Kind* kind = nullptr;
  for (const Kind& k : Kinds)
    if (k.name == kindName) kind = &k;
  if (kind == nullptr)
    throw UsageError{"unknown device kind '" + std::string(kindName) + "' in '" + std::string(all) +
                     "'"};
  text.remove_prefix(at + 1);
  const size_t comma = text.find(',');
  const std::string_view where = text.substr(0, comma);
  std::string_view settings = comma == std::string_view::npos ? "" : text.substr(comma + 1);

  DeviceSpec chip{std::string(kind->name), 0};
  while (!settings.empty()) {
    const size_t next = settings.find(',');
    ApplySetting(*kind, settings.substr(0, next), chip);
    settings = next == std::string_view::npos ? "" : settings.substr(next + 1);
  }

  const size_t dash = where.find('-');
  const unsigned low = ParseAddress(where.substr(0, dash), all);
  const unsigned high =
      dash == std::string_view::npos ? low : ParseAddress(where.substr(dash + 1), all);
  if (high < low)
    throw UsageError{"range '" + std::string(where) + "' in '" + std::string(all) +
                     "' runs backwards"};
  if (low < kind->low || high > kind->high)
    throw UsageError{std::string(kind->name) + " sits only at " + Hex(kind->low) + " to " +
                     Hex(kind->high) + ", not at " + std::string(where)};
  for (unsigned address = low; address <= high; address += 2) {
    if (!taken.insert(address).second) throw UsageError{"two devices at address " + Hex(address)};
    chip.address = static_cast<uint8_t>(address);
    config.devices.push_back(chip);
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::set<unsigned> taken;
  bool anyDevice = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const int first = i;
      const std::string_view option = argv[i];
      auto value = [&]() -> std::string_view {
        if (i + 1 >= argc) throw UsageError{std::string(option) + " needs a value"};
        return argv[++i];
      };
      if (option == "--help") {
        line.help = true;
      } else if (option == "--device") {
        const std::string_view device = value();
        anyDevice = true;
        if (device != "none") ParseDevice(device, line.world, taken);
      } else if (option == "--now") {
        const std::string now(value());
        line.world.now = ParseDateTime(now.c_str());
        if (!line.world.now)
          throw UsageError{"--now takes a date and time \"YYYY-MM-DD HH:MM:SS\", not '" + now +
                           "'"};
      } else if (option == "--trace") {
        line.trace = value();
      } else if (option == "--stats") {
        line.stats = true;
      } else if (option == "--access-ns") {
        line.world.accessNs = ParseAccessTime(value());
      } else if (option == "--fault") {
        const std::string_view fault = value();
        if (fault != "sda-low")
          throw UsageError{"--fault takes sda-low, not '" + std::string(fault) + "'"};
        line.world.sdaHeldLow = true;
      } else if (option == "--port") {
        const std::string_view kind = value();
        if (kind == "bidir")
          line.world.port = PortKind::Bidirectional;
        else if (kind == "spp")
          line.world.port = PortKind::Standard;
        else
          throw UsageError{"--port takes bidir or spp, not '" + std::string(kind) + "'"};
      } else if (option == "--program") {
        line.program = value();
        if (line.program.empty()) throw UsageError{"--program needs the path of a program"};
      } else if (option == "--sense") {
        const std::string_view sense = value();
        if (sense == "data")
          line.senseOnData = true;
        else if (sense == "ctrl")
          line.senseOnData = false;
        else
          throw UsageError{"--sense takes data or ctrl, not '" + std::string(sense) + "'"};
      } else {
        throw UsageError{"unknown option '" + std::string(option) + "'"};
      }
      if (option != "--program")
        line.worldOptions.insert(line.worldOptions.end(), argv + first, argv + i + 1);
    }
  } catch (const UsageError& error) {
    line.error = "iictest-bench: " + error.text + " (see iictest-bench --help)";
    return line;
  }
  if (line.senseOnData && !line.program.empty()) {
    line.error =
        "iictest-bench: --sense does not go with --program: the program's build decides where "
        "it reads SDA (see iictest-bench --help)";
    return line;
  }
  if (!anyDevice) line.world.devices = TypicalDevices();
  return line;
}
