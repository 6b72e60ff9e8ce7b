// iictest-picture: one acknowledged transfer of the typical bench, the converter's two-byte
// read, drawn as an SVG from the bench's own trace: SCL and SDA over simulated time, who pulls
// SDA low, and the events as sigrok's I2C decoder reads them.
//
//   iictest-picture SIGROK-CLI OUTPUT.svg
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/date_time.hpp"
#include "bench/linked/bench.hpp"
#include "driver/console.hpp"
#include "tools/vcd.hpp"

namespace {

// An annotation of sigrok's decoder: its samples (nanoseconds here) and its text.
struct Event {
  uint64_t from, to;
  std::string text;
};

// Runs the typical bench, all input at its end, and writes its trace to path.
void TraceTypicalBench(const std::string& path) {
  BenchConfig config;
  config.devices = TypicalDevices();
  config.now = ParseDateTime("2008-02-29 23:59:58");
  std::FILE* trace = std::fopen(path.c_str(), "w");
  if (trace == nullptr) throw std::runtime_error("cannot write " + path);
  {
    Bench bench(config);
    bench.traceTo(trace);
    const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    ConsoleAttach(in, out);
    bench.run();
    close(in);
    close(out);
  }
  std::fclose(trace);
}

// sigrok's events in the trace, in the order of their first sample.
std::vector<Event> Decode(const std::string& sigrok, const std::string& trace) {
  const std::string command = "'" + sigrok + "' -I vcd -i '" + trace +
                              "' -P i2c:scl=scl:sda=sda -A i2c --protocol-decoder-samplenum";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + sigrok);
  std::vector<Event> events;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    unsigned long long from = 0, to = 0;
    int text = 0;
    if (std::sscanf(line, "%llu-%llu i2c-1: %n", &from, &to, &text) != 2 || text == 0) continue;
    std::string said = line + text;
    said.erase(said.find_last_not_of("\r\n") + 1);
    events.push_back({from, to, said});
  }
  if (pclose(pipe) != 0) throw std::runtime_error(sigrok + " failed");
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.from < b.from; });
  return events;
}

// The converter's read: from the START before its second "Address read: 48" (the first is the
// scan's probe) to the STOP after it.
std::vector<Event> ConverterRead(const std::vector<Event>& events) {
  int reads = 0;
  size_t start = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].text == "Start") start = i;
    if (events[i].text != "Address read: 48" || ++reads < 2) continue;
    for (size_t end = i; end < events.size(); ++end)
      if (events[end].text == "Stop")
        return {events.begin() + static_cast<std::ptrdiff_t>(start),
                events.begin() + static_cast<std::ptrdiff_t>(end) + 1};
  }
  throw std::runtime_error("no read of the converter in the trace");
}

// The levels of the trace's signals at and after each of its steps.
struct Levels {
  uint64_t ns;
  bool scl, sda, portPullsSda;
};

std::vector<Levels> LevelsOf(const Vcd& vcd) {
  const int scl = vcd.signal("scl"), sda = vcd.signal("sda"), pin14 = vcd.signal("pin14"),
            pin2 = vcd.signal("pin2"), input = vcd.signal("data_input");
  std::vector<bool> level(vcd.names.size(), true);
  std::vector<Levels> levels;
  for (const Vcd::Step& step : vcd.steps) {
    for (const Vcd::Change& change : step.changes) level[change.signal] = change.value;
    // The port pulls SDA with pin 14, and with D0 while its data lines drive.
    const bool pulls = !level[pin14] || (!level[input] && !level[pin2]);
    levels.push_back({step.time, level[scl], level[sda], pulls});
  }
  return levels;
}

class Picture {
 public:
  Picture(uint64_t from, uint64_t to) : from_(from), to_(to) {}

  double x(uint64_t ns) const {
    return Left + (static_cast<double>(ns) - static_cast<double>(from_)) * Width /
                      static_cast<double>(to_ - from_);
  }

  std::string svg(const std::vector<Levels>& levels, const std::vector<Event>& events,
                  uint64_t start) const {
    std::string out = Header();
    out += Label(RowLabel, SclY + 4, "SCL", "name") + Label(RowLabel, SdaY + 4, "SDA", "name");
    out += Axis(start);
    out += Events(events, levels);
    out += Wave(
        levels, [](const Levels& l) { return l.scl; }, SclY, nullptr);
    out += Wave(
        levels, [](const Levels& l) { return l.sda; }, SdaY, &levels);
    out += Legend();
    return out + "</svg>\n";
  }

 private:
  static constexpr double Left = 56, Width = 880, Total = 960, Height = 276;
  static constexpr double EventY = 40, BitY = 72, SclY = 110, SdaY = 170, Swing = 24;
  static constexpr double AxisY = 210, RowLabel = 12;

  static std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
  }

  static std::string Label(double x, double y, const std::string& text, const char* style,
                           const char* anchor = "start") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" class=\"" + style +
           "\" text-anchor=\"" + anchor + "\">" + text + "</text>\n";
  }

  static std::string Header() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Total) + "\" height=\"" +
           Number(Height) + "\" viewBox=\"0 0 " + Number(Total) + " " + Number(Height) +
           "\" role=\"img\" aria-labelledby=\"title\">\n"
           "<title id=\"title\">The converter's two-byte read on the typical bench, decoded by "
           "sigrok</title>\n"
           "<style>\n"
           "text { font: 12px ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; fill: "
           "#1f2328; }\n"
           ".name { font-weight: bold; }\n"
           ".small { font-size: 10px; fill: #59636e; }\n"
           ".wave { fill: none; stroke: #1f2328; stroke-width: 1.5; }\n"
           ".port { fill: none; stroke: #0969da; stroke-width: 3; }\n"
           ".chip { fill: none; stroke: #bc4c00; stroke-width: 3; }\n"
           ".box { fill: rgba(9, 105, 218, 0.08); stroke: #8c959f; }\n"
           ".mark { stroke: #8c959f; stroke-dasharray: 3 3; }\n"
           ".tick { stroke: #d1d9e0; }\n"
           ".key-port { fill: #0969da; }\n"
           ".key-chip { fill: #bc4c00; }\n"
           "@media (prefers-color-scheme: dark) {\n"
           "  text { fill: #e6edf3; }\n"
           "  .small { fill: #9198a1; }\n"
           "  .wave { stroke: #e6edf3; }\n"
           "  .port { stroke: #4493f8; }\n"
           "  .chip { stroke: #f0883e; }\n"
           "  .box { fill: rgba(68, 147, 248, 0.12); stroke: #656c76; }\n"
           "  .mark { stroke: #656c76; }\n"
           "  .tick { stroke: #3d444d; }\n"
           "  .key-port { fill: #4493f8; }\n"
           "  .key-chip { fill: #f0883e; }\n"
           "}\n"
           "</style>\n";
  }

  // Microseconds from the START, a tick every 20.
  std::string Axis(uint64_t start) const {
    std::string out;
    for (uint64_t us = 0; start + us * 1000 <= to_; us += 20) {
      const double at = x(start + us * 1000);
      out += "<line x1=\"" + Number(at) + "\" y1=\"" + Number(BitY + 8) + "\" x2=\"" + Number(at) +
             "\" y2=\"" + Number(AxisY - 12) + "\" class=\"tick\"/>\n";
      out +=
          Label(at, AxisY, std::to_string(us) + (us == 0 ? " \xC2\xB5s" : ""), "small", "middle");
    }
    return out;
  }

  // An address, a byte, a direction or an acknowledge: an event with a length of its own.
  static bool Boxed(const Event& e) {
    return e.text != "0" && e.text != "1" && e.text != "Start" && e.text != "Stop";
  }

  // When SCL falls next after ns.
  static uint64_t SclFallAfter(const std::vector<Levels>& levels, uint64_t ns) {
    for (const Levels& l : levels)
      if (l.ns > ns && !l.scl) return l.ns;
    return ns;
  }

  // sigrok names the address by its 7 bits; the program shows it in write form.
  static std::string Shown(const std::string& text) {
    const std::string read = "Address read: ";
    if (text.rfind(read, 0) != 0) return text;
    const unsigned address = std::stoul(text.substr(read.size()), nullptr, 16);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%02X (write form %02X)", address, address << 1);
    return shown;
  }

  std::string Events(const std::vector<Event>& events, const std::vector<Levels>& levels) const {
    std::string out;
    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      // sigrok lets an acknowledge run a sample into the next byte: a box ends where the next
      // one begins.
      uint64_t end = e.to;
      for (size_t j = i + 1; j < events.size(); ++j)
        if (Boxed(events[j]) && events[j].from > e.from) {
          end = std::min(end, events[j].from);
          break;
        }
      const double from = x(e.from), to = x(end), middle = (from + to) / 2;
      if (e.text == "0" || e.text == "1") {
        // Over the high time of the clock pulse that samples the bit, which begins it.
        out += Label((from + x(SclFallAfter(levels, e.from))) / 2, BitY, e.text, "small", "middle");
      } else if (e.text == "Start" || e.text == "Stop") {
        out += "<line x1=\"" + Number(from) + "\" y1=\"" + Number(EventY + 6) + "\" x2=\"" +
               Number(from) + "\" y2=\"" + Number(SdaY + Swing / 2) + "\" class=\"mark\"/>\n";
        out += Label(from, EventY - 14, e.text, "name", "middle");
      } else {
        out += "<rect x=\"" + Number(from) + "\" y=\"" + Number(EventY - 12) + "\" width=\"" +
               Number(to - from) + "\" height=\"18\" rx=\"3\" class=\"box\"/>\n";
        out += Label(middle, EventY + 1, Shown(e.text), e.text.size() > 5 ? "" : "small", "middle");
      }
    }
    return out;
  }

  // A line's level as a path, high above y, low below; for SDA, each low stretch also drawn in
  // the colour of whoever pulls it low.
  template <typename Level>
  std::string Wave(const std::vector<Levels>& levels, Level level, double y,
                   const std::vector<Levels>* drivers) const {
    auto yOf = [&](bool high) { return Number(high ? y - Swing / 2 : y + Swing / 2); };
    size_t first = 0;
    while (first + 1 < levels.size() && levels[first + 1].ns <= from_) ++first;
    bool now = level(levels[first]);
    std::string path = "M" + Number(x(from_)) + " " + yOf(now), lows;
    uint64_t lowSince = from_;
    bool pulledByPort = levels[first].portPullsSda;
    auto stretch = [&](uint64_t until) {
      if (drivers == nullptr || now) return;
      lows += "<path d=\"M" + Number(x(lowSince)) + " " + yOf(false) + " H" + Number(x(until)) +
              "\" class=\"" + (pulledByPort ? "port" : "chip") + "\"/>\n";
    };
    for (size_t i = first + 1; i < levels.size() && levels[i].ns <= to_; ++i) {
      const bool next = level(levels[i]);
      const bool port = levels[i].portPullsSda;
      if (next == now && (now || port == pulledByPort)) continue;
      stretch(levels[i].ns);
      path += " H" + Number(x(levels[i].ns)) + " V" + yOf(next);
      now = next;
      lowSince = levels[i].ns;
      pulledByPort = port;
    }
    stretch(to_);
    path += " H" + Number(x(to_));
    return "<path d=\"" + path + "\" class=\"wave\"/>\n" + lows;
  }

  static std::string Key(double y, const char* style, const char* text) {
    return "<rect x=\"" + Number(Left) + "\" y=\"" + Number(y - 9) +
           "\" width=\"16\" height=\"10\" class=\"" + style + "\"/>\n" +
           Label(Left + 22, y, text, "small");
  }

  // Blue wherever the port pulls: between the bits it receives it pulls SDA low itself, and
  // the chip may pull too meanwhile.
  static std::string Legend() {
    return Key(Height - 36, "key-port",
               "SDA pulled low by the printer port (master), whether or not the chip pulls too") +
           Key(Height - 20, "key-chip", "SDA pulled low by the PCF8591 at 90 (target) alone") +
           Label(Left + Width, Height - 20, "1000 ns an access; decode: sigrok", "small", "end");
  }

  uint64_t from_, to_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: iictest-picture SIGROK-CLI OUTPUT.svg\n", stderr);
    return 2;
  }
  try {
    char trace[] = "/tmp/iictest-picture-XXXXXX";
    const int fd = mkstemp(trace);
    if (fd < 0) throw std::runtime_error("no temporary file");
    close(fd);
    TraceTypicalBench(trace);
    const std::vector<Event> read = ConverterRead(Decode(argv[1], trace));
    const std::vector<Levels> levels = LevelsOf(ReadVcd(trace));
    std::remove(trace);
    // A little of the idle bus on either side, but none of the transfers before and after.
    const uint64_t start = read.front().from, stop = read.back().to, margin = 6000;
    uint64_t from = start - margin, to = stop + margin;
    for (size_t i = 1; i < levels.size(); ++i) {
      const uint64_t ns = levels[i].ns;
      if (levels[i].scl == levels[i - 1].scl && levels[i].sda == levels[i - 1].sda) continue;
      if (ns < start && ns + 1000 > from) from = ns + 1000;
      if (ns > stop + 1000 && ns - 1000 < to) to = ns - 1000;
    }
    const Picture picture(from, to);
    std::ofstream(argv[2]) << picture.svg(levels, read, start);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "iictest-picture: %s\n", error.what());
    return 1;
  }
  return 0;
}
