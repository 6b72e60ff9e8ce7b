/*
 * Answers the requests that a program's processes send through the channel. Port reads and writes
 * go straight to the world's printer port, while calls on the parport device pass through a driver
 * object over that same port, so both ways act on the same registers; I²C calls have a driver of
 * their own. Each request gets one answer: a result, with a negative errno for a parport refusal
 * or an unknown call, and bytes where a call returns data. Serving also gathers the trap count,
 * the first capabilities seen and the first unserved message, for reading afterwards.
 */
#include "bench/emulation/simulated_system.hpp"

#include <linux/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The drivers that hold a chip's address on a real machine, by the chip they drive.
const char* DriverOf(const std::string& kind) {
  if (kind == "pcf8574") return "pcf857x";
  if (kind == "pcf8591") return "pcf8591";
  if (kind == "pcf8583") return "rtc-pcf8583";
  return "dummy";  // the core's own driver for an address it keeps for another
}

}  // namespace

// ppdev_ keeps a reference to the world's port, so world_ has to stay declared before the drivers
// in the class.
SimulatedSystem::SimulatedSystem(const CommandLine& line)
    : line_(line),
      world_(line.world),
      ppdev_(world_.port(), line.world.port == PortKind::Bidirectional,
             line.faults.has(SystemFault::PpdevHeld)),
      i2cDev_(world_, line.faults.has(SystemFault::SmbusOnly),
              line.faults.has(SystemFault::I2cTimeout)) {}

SystemSetup SimulatedSystem::setup(const std::string& program, const std::string& runsFrom) const {
  SystemSetup setup{};
  setup.bench = getpid();
  setup.grant = static_cast<uint8_t>(line_.grant);
  setup.faults = line_.faults.bits;
  setup.i2cBus = line_.i2cBus;
  setup.haveNow = line_.world.now.has_value();
  if (setup.haveNow) setup.now = *line_.world.now;
  std::snprintf(setup.program, sizeof setup.program, "%s", program.c_str());
  std::snprintf(setup.runsFrom, sizeof setup.runsFrom, "%s", runsFrom.c_str());
  // The shift drops the lowest bit of the chip's address, so a bound chip at 0x4E fills slot 0x27.
  for (const DeviceSpec& chip : line_.world.devices)
    if (chip.bound)
      std::snprintf(setup.boundDriver[chip.address >> 1], sizeof setup.boundDriver[0], "%s",
                    DriverOf(chip.kind));
  return setup;
}

void SimulatedSystem::noteCapabilities(const RequestHead& request) {
  // The first request that carries capabilities settles the text; even "none" is not empty, so
  // later requests leave it alone.
  if (!request.withCapabilities || !capabilitiesAtFirstAccess_.empty()) return;
  char text[96] = "none";
  if (request.effective != 0 || request.permitted != 0 || request.inheritable != 0)
    std::snprintf(text, sizeof text, "effective %llx, permitted %llx, inheritable %llx",
                  static_cast<unsigned long long>(request.effective),
                  static_cast<unsigned long long>(request.permitted),
                  static_cast<unsigned long long>(request.inheritable));
  capabilitiesAtFirstAccess_ = text;
}

int64_t SimulatedSystem::portAccess(const RequestHead& request) {
  noteCapabilities(request);
  if (request.trapped) ++traps_;
  const auto port = static_cast<uint16_t>(request.a);
  if (request.call == Call::PortIn) return world_.port().in(port);
  world_.port().out(port, static_cast<uint8_t>(request.b));
  return 0;
}

// The kernel's /dev/parport0, where the grant offers it and no fault has taken it away.
int64_t SimulatedSystem::parportOpen() {
  // The order decides which error shows: a missing device hides a denied one, and a denied one
  // hides a busy one.
  if (line_.grant == Grant::None || line_.faults.has(SystemFault::PpdevUnloaded)) return -ENOENT;
  if (line_.faults.has(SystemFault::PpdevDenied)) return -EACCES;
  if (parportOpen_) return -EBUSY;
  parportOpen_ = true;
  ppdev_.opened();
  return 0;
}

void SimulatedSystem::serve(ChannelServer& server) {
  const RequestHead& request = server.request();
  // The one call made at every port access, answered at once.
  if (request.call == Call::PortOut || request.call == Call::PortIn) {
    server.answer(portAccess(request));
    return;
  }
  const std::vector<uint8_t> in(server.data(), server.data() + request.length);
  std::vector<uint8_t> back;  // what goes back to the program, for the calls that return data
  int64_t result = 0;
  switch (request.call) {
    case Call::Hello:
      // Only a process that the bench itself started has it as parent; a child of the program says
      // hello too but does not count.
      if (request.parent == getpid()) emulated_ = true;
      break;
    case Call::ParportOpen: result = parportOpen(); break;
    case Call::ParportClose:
      // Closing also drops a claim the program never released, and clearing the flag lets the next
      // open succeed instead of getting EBUSY.
      ppdev_.close();
      parportOpen_ = false;
      break;
    case Call::ParportIoctl: {
      noteCapabilities(request);
      // ppdev's requests carry their argument's size and direction: it goes back where the
      // request reads, in a buffer no smaller than any of ppdev's own.
      const size_t size = _IOC_SIZE(request.a);
      back = in;
      back.resize(std::max<size_t>(size, 64));
      errno = 0;
      const int answer = ppdev_.ioctl(request.a, back.data());
      // The driver sets errno in the bench, so the error must travel in the result: a second
      // PPCLAIM goes back as -EINVAL. The sleep value is tested first, because it is 1 and would
      // otherwise pass as an ordinary answer.
      result = answer == PpdevDriver::SleepsUntilSignal ? SleepsUntilSignal
               : answer < 0                             ? -errno
                                                        : answer;
      // PPRSTATUS returns its one byte; PPWDATA only writes, so nothing goes back.
      back.resize((_IOC_DIR(request.a) & _IOC_READ) != 0 ? size : 0);
      break;
    }
    case Call::I2cOpen: i2cDev_.opened(request.file); break;
    case Call::I2cIoctl:
      back = in;
      result = i2cDev_.ioctl(request.file, request.a, request.argument, back);
      break;
    case Call::I2cRead: result = i2cDev_.read(request.file, request.a, back); break;
    case Call::I2cWrite: result = i2cDev_.write(request.file, in.data(), in.size()); break;
    case Call::Unserved:
      // Keeps the first message, as later ones may only follow from it.
      if (unserved_.empty()) unserved_.assign(in.begin(), in.end());
      break;
    default: result = -ENOSYS;
  }
  server.answer(result, back.data(), back.size());
}

std::string SimulatedSystem::figures() const {
  std::string text = "trapped in/out instructions: " + std::to_string(traps_) + "\n";
  if (!capabilitiesAtFirstAccess_.empty())
    text += "capabilities at the first port access: " + capabilitiesAtFirstAccess_ + "\n";
  // A device that was never opened adds no lines.
  if (ppdev_.used()) text += ppdev_.figures();
  if (i2cDev_.used()) text += i2cDev_.figures();
  return text;
}
