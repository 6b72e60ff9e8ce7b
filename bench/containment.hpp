// What keeps every process of a program on the bench from real hardware, whatever the
// program does and whoever runs the bench: no capability at all and no way to gain one, and
// the kernel's calls that reach ports, I²C devices or other processes refused.
#pragma once

#include <string>

// The bench's own part, before it starts anything: CAP_SYS_RAWIO given up for good (from the
// bounding set too where it may), and no process may look into the bench or write to it.
// False, with why, where that fails.
bool GiveUpPortPrivilege(std::string& why);

// In the program's process, before exec: every capability dropped (the bounding and ambient
// sets too, where it may), no_new_privs, and the filter that refuses ioperm, iopl, ptrace,
// process_vm_readv and process_vm_writev, every I²C device and printer-port device ioctl (the
// emulation answers its own without a system call), and any system call of another ABI (x32,
// i386). False, with why, where that fails.
bool Contain(std::string& why);
