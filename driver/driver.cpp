#include "driver/driver.hpp"

#include <csignal>
#include <cstdint>

#include "bus/bus.hpp"
#include "devices/devices.hpp"
#include "driver/console.hpp"

static bool DevicePresent[128];
static int16_t DispatchIndex;
static int16_t DeviceAddress;

static void ScanBus() {
  BusMessage Buffer;  // receives each answering device's byte, which is never looked at
  bool AnyFound = false;
  for (int16_t Index = 0; Index < 128; ++Index) {
    const BusAddress Address = static_cast<BusAddress>(Index << 1);
    const bool Failed = BusRead(Address, Buffer, 1);
    DevicePresent[Index] = !Failed;
    if (!Failed) {
      WriteText("IIC Device found at address ");
      WriteHex(Address);
      WriteLineEnd();
      AnyFound = true;
    }
  }
  // The ² is code page 437's superscript two, a byte of its own; a terminal that speaks UTF-8
  // would show that byte as garbage, so it gets the ² in UTF-8.
  if (!AnyFound)
    WriteLine(ConsoleTakesUtf8() ? "No I\xC2\xB2"
                                   "C Devices found!"
                                 : "No I\xFD"
                                   "C Devices found!");
  WriteLineEnd();
}

// A device that a kernel driver holds is the driver's: the test would write to it.
static void ReportHeld(BusAddress Address, const char* Holder) {
  WriteText("Device at address ");
  WriteHex(Address);
  WriteText(" is held by ");
  if (Holder[0] != '\0') {
    WriteText("the kernel driver ");
    WriteText(Holder);
  } else {
    WriteText("a kernel driver");
  }
  WriteLine(", so it is not tested");
  WriteLineEnd();
}

static void TestDevice(BusAddress Address) {
  if (const char* Holder = BusHolder(Address)) {
    ReportHeld(Address, Holder);
  } else if (DeviceAddress >= 0x90 && DeviceAddress <= 0x9E) {
    TestConverter(Address);
  } else if (DeviceAddress >= 0x40 && DeviceAddress <= 0x4E) {
    TestExpander(Address);
  } else if (DeviceAddress >= 0xA0 && DeviceAddress <= 0xA2) {
    TestClock(Address);
  } else {
    WriteText("I don't know how to test device at address ");
    WriteHex(Address);
    WriteLineEnd();
    WriteLineEnd();
  }
}

int RunTestProgram(bool SenseOnData) {
  // A reader that has gone must show as a failed write, not end the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  BusInit(1, 1, SenseOnData);
  ScanBus();
  for (DispatchIndex = 0; DispatchIndex < 128; ++DispatchIndex) {
    if (!DevicePresent[DispatchIndex]) continue;
    DeviceAddress = static_cast<int16_t>(DispatchIndex << 1);
    TestDevice(static_cast<BusAddress>(DeviceAddress));
  }
  BusRelease();
  return 0;
}
