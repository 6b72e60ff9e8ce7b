// The instructions that a program's inb and outb compile to, as the processor meets them when
// it refuses them: the byte forms of in and out, with the port in DX or as an immediate byte.
#pragma once

#include <cstdint>

struct PortInstruction {
  enum Kind { Unknown, InByte, OutByte };
  Kind kind = Unknown;
  bool portInDx = false;  // otherwise the port is the immediate byte
  uint8_t immediate = 0;
  int length = 0;  // bytes to step over once the access is served
};

// Reads only as many bytes at code as the instruction there has (one or two). Anything but the
// four byte forms, a prefix included, is Unknown: the emulation never guesses.
PortInstruction DecodePortInstruction(const uint8_t* code);
