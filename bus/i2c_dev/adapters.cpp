/*
 * Finds the kernel's I²C adapters by reading the i2c-dev class folder in sysfs. The listing takes
 * adapter numbers from the entry names, looks up each name by number, and sorts at the end because
 * readdir promises no order.
 */
#include "bus/i2c_dev/adapters.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void AdapterName(int Number, char* Name, size_t Size) {
  char Path[64];
  std::snprintf(Path, sizeof Path, "/sys/class/i2c-dev/i2c-%d/name", Number);
  Name[0] = '\0';
  const int File = open(Path, O_RDONLY | O_CLOEXEC);
  if (File < 0) return;
  const ssize_t Got = read(File, Name, Size - 1);
  close(File);
  // A failed read gives -1 and an empty file 0; both leave an empty name.
  Name[Got > 0 ? Got : 0] = '\0';
  Name[std::strcspn(Name, "\n")] = '\0';
}

int ListAdapters(Adapter (&Adapters)[MostAdapters]) {
  int Count = 0;
  DIR* Folder = opendir("/sys/class/i2c-dev");
  if (Folder == nullptr) return 0;
  while (const dirent* Entry = readdir(Folder)) {
    int Number = 0;
    char End = 0;
    // The %c catches trailing text: "i2c-1" converts one item, "i2c-1x" two, "." none.
    if (std::sscanf(Entry->d_name, "i2c-%d%c", &Number, &End) != 1 || Count == MostAdapters)
      continue;
    Adapters[Count].Number = Number;
    AdapterName(Number, Adapters[Count].Name, sizeof Adapters[Count].Name);
    ++Count;
  }
  closedir(Folder);
  // By number, as i2cdetect -l lists them.
  std::qsort(Adapters, static_cast<size_t>(Count), sizeof(Adapter), [](const void* A, const void* B) {
    return static_cast<const Adapter*>(A)->Number - static_cast<const Adapter*>(B)->Number;
  });
  return Count;
}
