// The simulated I²C device's files, as the emulation's system calls serve them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Whether path is a /dev/i2c-N or /dev/i2c/N; ours if N is the simulated adapter's.
bool IsI2cDevice(const char* path, bool& ours);
// A new open file of the adapter: its descriptor, or -1 with errno.
int OpenI2cDevice(int flags);

// The calls on an open file, as the kernel answers them: -1 with errno on failure.
int I2cIoctl(uint64_t file, unsigned long request, void* argument);
ssize_t I2cRead(uint64_t file, void* buffer, size_t count);
ssize_t I2cWrite(uint64_t file, const void* buffer, size_t count);

// The adapter as sysfs shows it: its name, the folder under /sys/class/i2c-dev, whether path
// is its name file, and the driver link of a device that a kernel driver holds.
std::string AdapterName();
std::string AdapterFolder();
bool AdapterNameFile(const char* path);
std::string DriverLink(const char* path);
