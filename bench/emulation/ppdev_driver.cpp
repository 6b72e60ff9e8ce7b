#include "bench/emulation/ppdev_driver.hpp"

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace {

constexpr uint16_t Data = PrinterPort::Base, Status = PrinterPort::Base + 1,
                   Control = PrinterPort::Base + 2;

struct Request {
  unsigned long number;
  const char* name;
};

// In the order the figures list them.
constexpr Request Requests[] = {
    {PPGETMODES, "PPGETMODES"}, {PPEXCL, "PPEXCL"},         {PPCLAIM, "PPCLAIM"},
    {PPWDATA, "PPWDATA"},       {PPRDATA, "PPRDATA"},       {PPWCONTROL, "PPWCONTROL"},
    {PPRCONTROL, "PPRCONTROL"}, {PPFCONTROL, "PPFCONTROL"}, {PPDATADIR, "PPDATADIR"},
    {PPRSTATUS, "PPRSTATUS"},   {PPSETMODE, "PPSETMODE"},   {PPNEGOT, "PPNEGOT"},
    {PPYIELD, "PPYIELD"},       {PPRELEASE, "PPRELEASE"},
};

const char* NameOf(unsigned long request) {
  for (const Request& r : Requests)
    if (r.number == request) return r.name;
  return "unknown";
}

int Refused(int error) {
  errno = error;
  return -1;
}

}  // namespace

// Without an interrupt line the port can't set bit 4 (IRQ enable), and without TRISTATE it
// can't set bit 5 (data lines in). The driver's first state is 0x0C: pin 16 high, pin 17 low.
PpdevDriver::PpdevDriver(PrinterPort& port, bool canReadData, bool held)
    : port_(port),
      held_(held),
      writable_(canReadData ? 0xEF : 0xCF),
      control_(0x0C),
      saved_(0x0C),
      modes_(PARPORT_MODE_PCSPP | PARPORT_MODE_SAFEININT |
             (canReadData ? PARPORT_MODE_TRISTATE : 0)) {}

int PpdevDriver::ioctl(unsigned long request, void* argument) {
  ++ioctls_[NameOf(request)];
  switch (request) {
    case PPGETMODES:  // needs no claim
      *static_cast<unsigned*>(argument) = modes_;
      return 0;
    case PPEXCL: return claimed_ ? Refused(EINVAL) : 0;
    case PPCLAIM:
      if (claimed_) return Refused(EINVAL);
      if (held_) return SleepsUntilSignal;  // the holder never lets go
      claimed_ = true;
      writeControl(saved_);     // the claim restores the saved state
      frobControl(0x10, 0x10);  // and ppdev enables the interrupt, where there is one
      return 0;
    case PPRELEASE:
      if (!claimed_) return Refused(EINVAL);
      claimed_ = false;
      saved_ = control_;  // the hardware stays as it is; only the copy is saved
      return 0;
    case PPYIELD: return claimed_ ? 0 : Refused(EINVAL);  // nobody waits: it keeps the port
    default: return claimed_ ? registerAccess(request, argument) : Refused(EINVAL);
  }
}

int PpdevDriver::registerAccess(unsigned long request, void* argument) {
  if (watcher_) watcher_();
  auto* byte = static_cast<unsigned char*>(argument);
  switch (request) {
    case PPWDATA: port_.out(Data, *byte); return 0;
    case PPRDATA: *byte = port_.in(Data); return 0;
    case PPRSTATUS: *byte = port_.in(Status); return 0;
    case PPRCONTROL: *byte = control_ & 0x0F; return 0;  // the copy, never the pins
    case PPWCONTROL:
      if (*byte & 0x20) {
        port_.recordFault(
            "PPWCONTROL with bit 5 set: the kernel logs \"use data_reverse for "
            "this!\" and turns the data lines in for good");
        frobControl(0x20, 0x20);
      }
      frobControl(0x0F, *byte & 0x0F);
      return 0;
    case PPFCONTROL: {
      const auto* frob = static_cast<const ppdev_frob_struct*>(argument);
      if (frob->mask & 0x20) {
        port_.recordFault("PPFCONTROL with bit 5 in its mask: the kernel logs each one");
        frobControl(0x20, frob->val & 0x20);
      }
      frobControl(frob->mask & 0x0F, frob->val & 0x0F);
      return 0;
    }
    case PPDATADIR: frobControl(0x20, *static_cast<int*>(argument) != 0 ? 0x20 : 0x00); return 0;
    case PPSETMODE:
    case PPNEGOT:
      port_.recordFault(std::string(NameOf(request)) +
                        ": out of compatibility mode, closing the device negotiates for tens of "
                        "milliseconds");
      return 0;
    default: return Refused(EINVAL);
  }
}

void PpdevDriver::close() {
  ++closes_;
  if (claimed_) saved_ = control_;
  claimed_ = false;
}

// parport_pc's way with the control register: a new value for the bits in mask, cut to what
// the port can set, kept in the copy and written whole.
void PpdevDriver::frobControl(uint8_t mask, uint8_t value) {
  writeControl(static_cast<uint8_t>((control_ & ~mask) ^ value));
}

void PpdevDriver::writeControl(uint8_t value) {
  control_ = value & writable_;
  port_.out(Control, control_);
}

std::string PpdevDriver::figures() const {
  std::string text = "ppdev ioctls:";
  bool first = true;
  for (const Request& r : Requests) {
    const auto count = ioctls_.find(r.name);
    if (count == ioctls_.end()) continue;
    text += (first ? " " : ", ") + std::string(r.name) + " " + std::to_string(count->second);
    first = false;
  }
  const auto unknown = ioctls_.find("unknown");
  if (unknown != ioctls_.end())
    text += (first ? " " : ", ") + std::string("unknown ") + std::to_string(unknown->second);
  return text + "\nppdev device: opened " + std::to_string(opens_) + ", closed " +
         std::to_string(closes_) + "\n";
}
