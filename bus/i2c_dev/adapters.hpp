// The kernel's I²C adapters as the system lists them: /sys/class/i2c-dev/i2c-N and its name.
#pragma once

#include <cstddef>

inline constexpr int MostAdapters = 64;

struct Adapter {
  int Number;
  char Name[128];
};

// The adapters the kernel has, by number; how many.
int ListAdapters(Adapter (&Adapters)[MostAdapters]);

// The name of adapter Number, or "" where the system does not say.
void AdapterName(int Number, char* Name, size_t Size);
