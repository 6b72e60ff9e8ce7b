// Figures of the bus and the bench, with Google Benchmark: what one port access costs the bus
// layer, that the busy wait really runs its iterations, and how fast the bench simulates.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include "bench/linked/bench.hpp"
#include "bench/linked/port_seam.hpp"
#include "bus/bus.hpp"
#include "bus/lines.hpp"
#include "driver/console.hpp"

namespace {

// A port that does nothing, and reads SDA low, so that every transfer is acknowledged.
class NullPort : public PortDevice {
 public:
  void claim(uint16_t) override {}
  void out(uint16_t, uint8_t) override { ++accesses; }
  uint8_t in(uint16_t) override {
    ++accesses;
    return 0xFE;
  }
  uint64_t accesses = 0;
};

void QuietConsole() {
  static const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
  ConsoleAttach(in, out);
}

// The bus layer's own work per port access at Speed 1: a one-byte read, whole.
void BusAccess(benchmark::State& state) {
  NullPort port;
  InstallPort(&port);
  QuietConsole();
  BusInit(1, 1, true);
  BusMessage message{};
  port.accesses = 0;
  for (auto _ : state) benchmark::DoNotOptimize(BusRead(0x40, message, 1));
  InstallPort(nullptr);
  state.counters["accesses"] =
      benchmark::Counter(static_cast<double>(port.accesses), benchmark::Counter::kIsRate);
  state.counters["per access"] =
      benchmark::Counter(static_cast<double>(port.accesses),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BusAccess);

// ShortWait against WaitCount: the time must grow in proportion, the loop being really there.
void ShortWaitCost(benchmark::State& state) {
  WaitCount = static_cast<int16_t>(state.range(0));
  for (auto _ : state) ShortWait();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ShortWaitCost)->Arg(1)->Arg(16)->Arg(256)->Arg(16383);

// The typical bench, whole runs with input at its end: simulated port accesses per second.
void TypicalBench(benchmark::State& state) {
  BenchConfig config;
  config.devices = TypicalDevices();
  config.now = CalendarTime{2008, 2, 29, 5, 23, 59, 58};
  uint64_t accesses = 0;
  for (auto _ : state) {
    Bench bench(config);
    QuietConsole();
    bench.run();
    accesses += bench.port().writes() + bench.port().reads();
  }
  state.counters["accesses"] =
      benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
}
BENCHMARK(TypicalBench)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
