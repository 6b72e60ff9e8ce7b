// iictest-i2cdev: the same test over a Linux I²C adapter, named on the command line.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bus/i2c_dev/i2c_dev_bus.hpp"
#include "driver/driver.hpp"

static const char Usage[] =
    "Usage: iictest-i2cdev [-y] BUS\n"
    "Tests the I2C chips on a Linux I2C bus: lists every address that answers, then\n"
    "tests each PCF8574 I/O expander, PCF8591 A/D and D/A converter and PCF8583\n"
    "clock calendar, prompting for Enter where a pin is to be checked.\n"
    "\n"
    "  BUS          the bus's number (1 for /dev/i2c-1), its /dev path, or its\n"
    "               adapter's name, as i2cdetect -l lists them\n"
    "  -y           probe without asking first\n"
    "  --help, -h   this text\n"
    "  --version    the version\n";

// A usage error: one line, status 2.
static int Misused(const char* Why, const char* Argument = "") {
  // Why and Argument are printed with nothing between them, so a Why that is followed by an
  // argument ends in its own space.
  std::fprintf(stderr, "iictest-i2cdev: %s%s (see iictest-i2cdev --help)\n", Why, Argument);
  return 2;
}

// Success of fputs may only mean that the text is buffered; the flush makes a full disk or a
// closed pipe show here, as status 1.
static int Written(const char* Text, const char* What) {
  if (std::fputs(Text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "iictest-i2cdev: writing the %s failed: %s\n", What, std::strerror(errno));
  return 1;
}

int main(int argc, char** argv) {
  // A reader that has gone is a failed write, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  const char* Bus = nullptr;
  bool Yes = false;
  // Arguments are judged from left to right and the first that settles the matter ends the run: "1
  // --help" prints the help, but "1 2 --help" is a usage error at the 2.
  for (int I = 1; I < argc; ++I) {
    const char* Argument = argv[I];
    if (std::strcmp(Argument, "--help") == 0 || std::strcmp(Argument, "-h") == 0)
      return Written(Usage, "help");
    if (std::strcmp(Argument, "--version") == 0)
      return Written("iictest-i2cdev " IICTEST_VERSION "\n", "version");
    if (std::strcmp(Argument, "-y") == 0)
      Yes = true;
    else if (Argument[0] == '-')
      return Misused("unknown option ", Argument);
    else if (Bus != nullptr)
      return Misused("one BUS only, not also ", Argument);
    else
      Bus = Argument;
  }
  // An empty argument passes the loop as a BUS and is refused only here.
  if (Bus == nullptr || Bus[0] == '\0') return Misused("which BUS?");
  // The bus has to be chosen before the run, which starts by initialising it.
  ChooseI2cBus(Bus, Yes);
  return RunTestProgram(true);
}
