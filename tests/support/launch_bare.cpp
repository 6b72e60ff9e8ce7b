// Starts the program named by its argument exactly as iictest-bench --program does, but
// without the emulation: it meets the real system, and must find no way to a port there.
#include "bench/launch.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const Ended ended = RunShippedProgram({argv[1], {}, -1, ""});
  return ended.emulated ? 99 : ended.status;
}
