#include "bench/emulation/library/port_instruction.hpp"

PortInstruction DecodePortInstruction(const uint8_t* code) {
  switch (code[0]) {
    case 0xEC: return {PortInstruction::InByte, true, 0, 1};          // in al, dx
    case 0xEE: return {PortInstruction::OutByte, true, 0, 1};         // out dx, al
    case 0xE4: return {PortInstruction::InByte, false, code[1], 2};   // in al, imm8
    case 0xE6: return {PortInstruction::OutByte, false, code[1], 2};  // out imm8, al
    default: return {};
  }
}
