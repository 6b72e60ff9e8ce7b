// Figures of the bus and the bench, with Google Benchmark: what one port access costs the bus
// layer, that the busy wait really runs its iterations, how fast the bench simulates, and what
// a program on the bench pays for each port access and each I2C transfer. Each figure is the
// median of five runs; the header says what machine they were measured on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/i2c.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/linked/bench.hpp"
#include "bench/linked/port_seam.hpp"
#include "bus/bus.hpp"
#include "bus/printer_port/lines.hpp"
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

// A command's standard output and error together, and the seconds it took.
struct Run {
  std::string output;
  double seconds;
};

Run Command(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  std::FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t got;
  while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, got);
  if (pipe != nullptr) pclose(pipe);
  return {output, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// A count in the bench's figures, such as "trapped in/out instructions: 267641".
double Figure(const std::string& figures, const std::string& name) {
  const size_t at = figures.find(name + ": ");
  return at == std::string::npos ? 0 : std::stod(figures.substr(at + name.size() + 2));
}

// A shipped program's port accesses on the bench, over whole runs of a stopped clock, which
// polls its hundredths a thousand times: granted direct access, each an in or out that the
// processor refuses and the emulation asks the bench to serve; granted ppdev alone, each an
// ioctl of /dev/parport0 that it asks the bench to answer.
void PortAccess(benchmark::State& state, const std::string& grant) {
  double accesses = 0, seconds = 0;
  for (auto _ : state) {
    const Run run = Command(std::string(IICTEST_BENCH " --program " IICTEST_DATA " --grant ") +
                            grant + " --device pcf8583@A0,stopped --stats");
    accesses = Figure(run.output, "port writes") + Figure(run.output, "port reads");
    seconds = run.seconds;
    state.SetIterationTime(run.seconds);
  }
  state.counters["accesses"] = accesses;
  state.counters["us per access"] = seconds * 1e6 / accesses;
}
BENCHMARK_CAPTURE(PortAccess, trapped, std::string("direct"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PortAccess, ppdev, std::string("ppdev"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One I2C_RDWR of one byte written to the expander, as a client under the bench makes it,
// against the simulated wire's own work for the same transfer in this process: what the
// channel, the emulation and the driver add.
void RdwrBeyondTheWire(benchmark::State& state) {
  constexpr int Transfers = 20000;
  WorldConfig config;
  config.devices = {{"pcf8574", 0x40}};
  World world(config);
  std::vector<I2cMessage> messages = {{0x20, 0, {0x55}}};
  double wireUs = 0, rdwrUs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Transfers; ++i) world.adapter().transfer(messages);
    wireUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                 .count() /
             Transfers;
    const Run run = Command(IICTEST_BENCH " --device pcf8574@40 -- " IICTEST_RDWR_CLIENT " " +
                            std::to_string(Transfers));
    rdwrUs = std::stod(run.output) / 1000;
    state.SetIterationTime(rdwrUs / 1e6);
  }
  state.counters["wire us"] = wireUs;
  state.counters["RDWR us"] = rdwrUs;
  state.counters["beyond the wire us"] = rdwrUs - wireUs;
}
BENCHMARK(RdwrBeyondTheWire)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// A whole i2cdetect -y 1 of the typical bench, the bench's start and end included.
void I2cdetect(benchmark::State& state) {
  if (access("/usr/sbin/i2cdetect", X_OK) != 0) {
    state.SkipWithError("needs i2cdetect (i2c-tools)");
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(Command(IICTEST_BENCH " -- /usr/sbin/i2cdetect -y 1").seconds);
}
BENCHMARK(I2cdetect)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The machine, for the header of the figures.
std::string Processor() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  utsname system{};
  uname(&system);
  benchmark::AddCustomContext("processor", Processor());
  benchmark::AddCustomContext("kernel", std::string(system.sysname) + " " + system.release);
  std::vector<char*> arguments(argv, argv + argc);
  // The median of five runs, unless the caller asks otherwise.
  std::string repetitions = "--benchmark_repetitions=5",
              aggregates = "--benchmark_report_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {repetitions.data(), aggregates.data()});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
