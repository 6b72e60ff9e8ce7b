#include "bench/world/trace.hpp"

#include <cerrno>

static const char* const Names[] = {"scl",  "sda",        "pin1",     "pin14",
                                    "pin2", "data_input", "gpio_scl", "gpio_sda"};

Trace::Trace(std::FILE* file, PrinterPort& port, BitBangingMaster& adapter, I2cBus& bus)
    : file_(file), bus_(bus) {
  std::fputs("$version iictest-bench $end\n$timescale 1 ns $end\n$scope module bench $end\n",
             file_);
  for (int signal = 0; signal < SignalCount; ++signal)
    std::fprintf(file_, "$var wire 1 %c %s $end\n", '!' + signal, Names[signal]);
  std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", file_);
  const PortPins now = port.pins();
  const bool initial[SignalCount] = {
      bus.scl(),    bus.sda(),     now.pin1Released,      now.pin14Released,
      now.pin2High, now.dataInput, adapter.sclReleased(), adapter.sdaReleased()};
  for (int signal = 0; signal < SignalCount; ++signal) {
    levels_[signal] = initial[signal];
    std::fprintf(file_, "%d%c\n", initial[signal] ? 1 : 0, '!' + signal);
  }
  std::fputs("$end\n", file_);
  port.watch([this](const PortPins& pins) { this->pins(pins); });
  adapter.watch([this](bool scl, bool sda) {
    change(GpioScl, scl);
    change(GpioSda, sda);
  });
  bus.watch([this](bool scl, bool sda) {
    change(Scl, scl);
    change(Sda, sda);
  });
}

void Trace::pins(const PortPins& pins) {
  change(Pin1, pins.pin1Released);
  change(Pin14, pins.pin14Released);
  change(Pin2, pins.pin2High);
  change(DataInput, pins.dataInput);
}

// Each change gets a time of its own, at the time the bus gives it (the start of the port access
// that made it, or the moment the adapter set a line) or just after the change before it, so
// that a decoder sees the changes of one write in the model's order.
void Trace::change(Signal signal, bool level) {
  if (levels_[signal] == level) return;
  levels_[signal] = level;
  const uint64_t start = bus_.changeNs();
  last_ = start > last_ ? start : last_ + 1;
  if (std::fprintf(file_, "#%llu\n%d%c\n", static_cast<unsigned long long>(last_), level ? 1 : 0,
                   '!' + signal) < 0 &&
      error_ == 0)
    error_ = errno;
}

// A decoder sees a change only once time has passed after it: the trace's last time is the
// run's end, after the STOP that ended the last transfer.
void Trace::end(uint64_t ns) {
  if (ns <= last_) return;
  last_ = ns;
  if (std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(ns)) < 0 && error_ == 0)
    error_ = errno;
}
