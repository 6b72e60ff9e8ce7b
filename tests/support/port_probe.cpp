// A stand-in for a shipped program that does, one line of standard input at a time, what the
// bench's emulation must serve or refuse: ioperm, the forms of in and out, and worse.
//   ioperm PORT COUNT   open COUNT ports from PORT; says "ioperm 0", or -1 and the reason
//   in PORT             in al, dx; says "in PORT HH"
//   out PORT HH         out dx, al
//   in80 / out80 HH     the immediate-port forms, at port 0x80
//   inw PORT            in ax, dx: a word, which no byte-wide port serves
//   crash ADDRESS       a read of memory that is not there (1000, say)
//   ppclaim             PPCLAIM on /dev/null, which no kernel driver but ppdev knows
//   caps                the capability sets and no_new_privs, from /proc/self/status
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    unsigned port = 0, value = 0;
    words >> command >> std::hex >> port >> value;
    if (command == "ioperm") {
      const int result = ioperm(port, value, 1);
      std::cout << "ioperm " << std::dec << result << (result ? " " : "")
                << (result ? std::strerror(errno) : "") << std::endl;
    } else if (command == "in") {
      std::printf("in %X %02X\n", port, inb(static_cast<uint16_t>(port)));
      std::fflush(stdout);
    } else if (command == "out") {
      outb(static_cast<uint8_t>(value), static_cast<uint16_t>(port));
    } else if (command == "in80") {
      uint8_t got;
      asm volatile("inb $0x80, %0" : "=a"(got));
      std::printf("in80 %02X\n", got);
      std::fflush(stdout);
    } else if (command == "out80") {
      asm volatile("outb %0, $0x80" : : "a"(static_cast<uint8_t>(port)));
    } else if (command == "inw") {
      std::printf("inw %X %04X\n", port, inw(static_cast<uint16_t>(port)));
    } else if (command == "crash") {
      std::printf("%d\n", *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(port)));
    } else if (command == "ppclaim") {
      const int device = open("/dev/null", O_RDWR);
      const int result = ioctl(device, PPCLAIM);
      std::cout << "ppclaim " << std::dec << result << (result ? " " : "")
                << (result ? std::strerror(errno) : "") << std::endl;
      close(device);
    } else if (command == "caps") {
      std::ifstream status("/proc/self/status");
      for (std::string field; std::getline(status, field);)
        if (field.rfind("Cap", 0) == 0 || field.rfind("NoNewPrivs", 0) == 0)
          std::cout << field << "\n";
      std::cout.flush();
    }
  }
  return 0;
}
