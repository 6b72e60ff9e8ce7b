// The one line iictest-i2cdev writes when it cannot use the bus it was given: what failed, the
// system's reason, and what would help. Then the program ends with status 3, the bus touched no
// further.
#pragma once

#include <cstdint>

// The device Path could not be opened: Error is open's errno.
[[noreturn]] void RefuseOpen(const char* Path, int Error);
// No adapter has the name the user gave, or more than one has.
[[noreturn]] void RefuseName(const char* Name, bool NotUnique);
// Path is no I²C adapter: I2C_FUNCS failed with Error.
[[noreturn]] void RefuseNotAnAdapter(const char* Path, int Error);
// The adapter offers SMBus commands alone, without the plain transfers the tests need.
[[noreturn]] void RefuseSmbusOnly(const char* Path, const char* Name);
// A transfer failed otherwise than for a missing acknowledge.
[[noreturn]] void RefuseBusError(const char* Path, uint8_t Address, int Error);
