/*
 * Ends the program with one line on standard error and exit status 3 when the I²C bus cannot be
 * used. Each public function follows the same path: Begin resets the shared buffer and puts the
 * program's name in it, Add appends the reason, and Refuse ends the line, writes it and exits. Add
 * must not come before Begin, and nothing returns to the caller.
 */
#include "bus/i2c_dev/bus_refusal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/i2c_dev/adapters.hpp"

// The line is built in one buffer and written at once, its line end always in it.
static char Line[4096];
static size_t Length;

// vsnprintf returns the length the text would have had, not what fitted, so Length is cut back to
// 4094 when a long list of buses overruns the buffer. That leaves index 4094 for the line end
// Refuse stores; a further Add then has room for the terminator alone and changes nothing.
static void Add(const char* Format, ...) {
  va_list Values;
  va_start(Values, Format);
  const int Added = std::vsnprintf(Line + Length, sizeof Line - 1 - Length, Format, Values);
  va_end(Values);
  if (Added > 0) Length += static_cast<size_t>(Added);
  if (Length > sizeof Line - 2) Length = sizeof Line - 2;
}

[[noreturn]] static void Refuse() {
  Line[Length++] = '\n';
  [[maybe_unused]] const ssize_t Ignored = write(STDERR_FILENO, Line, Length);
  std::exit(3);
}

static void Begin() {
  Length = 0;
  Add("%.255s: ", program_invocation_short_name);
}

// What the kernel has, so that the user can choose: "the kernel has these I2C buses: 1 (its
// name), ..."; or, where it has none, how to get them.
static void AddBuses() {
  Adapter Adapters[MostAdapters];
  const int Count = ListAdapters(Adapters);
  if (Count == 0) {
    Add("; the kernel has no I2C bus for programs: sudo modprobe i2c-dev would help, where the "
        "adapter's own driver is loaded");
    return;
  }
  Add("; the kernel has %s: ", Count == 1 ? "this I2C bus" : "these I2C buses");
  for (int I = 0; I < Count; ++I)
    Add("%s%d (%s)", I == 0 ? "" : ", ", Adapters[I].Number,
        Adapters[I].Name[0] != '\0' ? Adapters[I].Name : "no name");
}

// A missing device leads to the list of buses there are, a refused permission to the group that
// grants it; other errors give the system's reason alone. Error comes as a parameter, so the
// system calls made while listing buses cannot overwrite it.
void RefuseOpen(const char* Path, int Error) {
  Begin();
  Add("cannot open %s (%s)", Path, std::strerror(Error));
  if (Error == ENOENT || Error == ENXIO || Error == ENODEV || Error == ENOTDIR)
    AddBuses();
  else if (Error == EACCES || Error == EPERM)
    Add(": the I2C buses belong to the group i2c; sudo adduser $USER i2c, then log in again");
  Refuse();
}

void RefuseName(const char* Name, bool NotUnique) {
  Begin();
  if (NotUnique)
    Add("more than one I2C bus is named '%s': name it by its number", Name);
  else
    Add("no I2C bus is named '%s'", Name);
  AddBuses();
  Refuse();
}

void RefuseNotAnAdapter(const char* Path, int Error) {
  Begin();
  Add("%s is no I2C adapter (I2C_FUNCS: %s)", Path, std::strerror(Error));
  Refuse();
}

void RefuseSmbusOnly(const char* Path, const char* Name) {
  Begin();
  Add("the adapter of %s (%s) offers only SMBus commands, not the plain I2C transfers these "
      "tests make, so it cannot run them",
      Path, Name);
  Refuse();
}

void RefuseBusError(const char* Path, uint8_t Address, int Error) {
  Begin();
  Add("a bus error on %s at address %02X (%s), which is no missing acknowledge: the bus itself "
      "failed, so the run ends here",
      Path, Address, std::strerror(Error));
  Refuse();
}
