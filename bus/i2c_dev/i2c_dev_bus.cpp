#include "bus/i2c_dev/i2c_dev_bus.hpp"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.hpp"
#include "bus/i2c_dev/adapters.hpp"
#include "bus/i2c_dev/bus_refusal.hpp"

static const char* ChosenBus;
static bool Confirmed;
static int Device = -1;
static int Number = -1;  // the adapter's number, where the path says it
static char Path[128];
static char Name[128];

void ChooseI2cBus(const char* Bus, bool Yes) {
  ChosenBus = Bus;
  Confirmed = Yes;
}

// A bus given by number is opened as i2c-tools open it: /dev/i2c/N, then /dev/i2c-N.
static void OpenByNumber(int N) {
  Number = N;
  std::snprintf(Path, sizeof Path, "/dev/i2c/%d", N);
  Device = open(Path, O_RDWR | O_CLOEXEC);
  if (Device >= 0 || (errno != ENOENT && errno != ENOTDIR)) return;
  std::snprintf(Path, sizeof Path, "/dev/i2c-%d", N);
  Device = open(Path, O_RDWR | O_CLOEXEC);
}

// The bus the user named: a number, a path under /dev, or an adapter's name.
static void OpenChosenBus() {
  char* End = nullptr;
  const unsigned long Given = std::strtoul(ChosenBus, &End, 0);
  if (*ChosenBus >= '0' && *ChosenBus <= '9' && *End == '\0' && Given <= 0xFFFFF) {
    OpenByNumber(static_cast<int>(Given));
  } else if (ChosenBus[0] == '/') {
    std::snprintf(Path, sizeof Path, "%s", ChosenBus);
    char Rest = 0;
    if (std::sscanf(Path, "/dev/i2c-%d%c", &Number, &Rest) != 1 &&
        std::sscanf(Path, "/dev/i2c/%d%c", &Number, &Rest) != 1)
      Number = -1;
    Device = open(Path, O_RDWR | O_CLOEXEC);
  } else {
    Adapter Adapters[MostAdapters];
    const int Count = ListAdapters(Adapters);
    int Found = -1;
    for (int I = 0; I < Count; ++I) {
      if (std::strcmp(Adapters[I].Name, ChosenBus) != 0) continue;
      if (Found >= 0) RefuseName(ChosenBus, true);
      Found = Adapters[I].Number;
    }
    if (Found < 0) RefuseName(ChosenBus, false);
    OpenByNumber(Found);
  }
  if (Device < 0) RefuseOpen(Path, errno);
}

// Like i2cdetect: an empty line or one that begins with y goes on, one that begins with n does
// not, nor does the end of input.
static bool UserConfirms() {
  const char* Named = Name[0] != '\0' ? Name : "no name";
  std::fprintf(stderr,
               "%s will probe every address of %s (%s) and test each chip it knows; a read "
               "can upset some chips.\nContinue? [Y/n] ",
               program_invocation_short_name, Path, Named);
  std::fflush(stderr);
  char First = 0, Byte = 0;
  for (bool Start = true;; Start = false) {
    const ssize_t Got = read(STDIN_FILENO, &Byte, 1);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    if (Start) First = Byte;
    if (Byte == '\n') return First != 'n' && First != 'N';
  }
}

void BusInit(uint8_t, int16_t, bool) {
  OpenChosenBus();
  if (Number >= 0) AdapterName(Number, Name, sizeof Name);
  unsigned long Functionality = 0;
  if (ioctl(Device, I2C_FUNCS, &Functionality) != 0) RefuseNotAnAdapter(Path, errno);
  if ((Functionality & I2C_FUNC_I2C) == 0) RefuseSmbusOnly(Path, Name);
  if (!Confirmed && !UserConfirms()) {
    std::fprintf(stderr, "%s: not confirmed, so nothing was probed\n",
                 program_invocation_short_name);
    std::exit(NotConfirmedStatus);
  }
}

void BusRelease() { close(Device); }

// One message, one I2C_RDWR. A missing acknowledge is what a device's absence or refusal
// gives, and adapters report it as ENXIO, EREMOTEIO or EIO; anything else is the bus's fault.
static bool Transfer(BusAddress Address, uint16_t Flags, uint8_t* Bytes, uint16_t Count) {
  i2c_msg Message{static_cast<uint16_t>(Address >> 1), Flags, Count, Bytes};
  i2c_rdwr_ioctl_data Transfer{&Message, 1};
  int Result;
  while ((Result = ioctl(Device, I2C_RDWR, &Transfer)) < 0 && errno == EINTR) {
  }
  if (Result == 1) return false;
  if (errno == ENXIO || errno == EREMOTEIO || errno == EIO) return true;
  RefuseBusError(Path, Address, errno);
}

bool BusWrite(BusAddress Address, const BusMessage& Message) {
  uint8_t Bytes[255];
  std::memcpy(Bytes, Message.Bytes, Message.Length);
  return Transfer(Address, 0, Bytes, Message.Length);
}

bool BusRead(BusAddress Address, BusMessage& Message, int16_t Count) {
  if (Count < 0 || Count > 255) return true;
  uint8_t Bytes[255];
  if (Transfer(Address, I2C_M_RD, Bytes, static_cast<uint16_t>(Count))) return true;
  Message.Length = static_cast<uint8_t>(Count);
  std::memcpy(Message.Bytes, Bytes, static_cast<size_t>(Count));
  return false;
}

// A kernel driver bound to the address makes I2C_SLAVE busy; sysfs names the driver.
const char* BusHolder(BusAddress Address) {
  static char Holder[256];
  if (ioctl(Device, I2C_SLAVE, Address >> 1) == 0 || errno != EBUSY) return nullptr;
  Holder[0] = '\0';
  char Link[96], Target[256];
  std::snprintf(Link, sizeof Link, "/sys/bus/i2c/devices/%d-%04x/driver", Number, Address >> 1);
  const ssize_t Got = Number >= 0 ? readlink(Link, Target, sizeof Target - 1) : -1;
  if (Got > 0) {
    Target[Got] = '\0';
    const char* Driver = std::strrchr(Target, '/');
    std::snprintf(Holder, sizeof Holder, "%s", Driver != nullptr ? Driver + 1 : Target);
  }
  return Holder;
}
