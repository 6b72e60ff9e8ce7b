// Starts the program named by its arguments exactly as iictest-bench starts a program, but
// without the emulation: it meets the real system, and must find no way to a port there.
#include <sys/wait.h>

#include <cstdio>

#include "bench/launch.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string why;
  const std::string path = FindProgram(argv[1], why);
  const pid_t child = StartProgram({{argv + 1, argv + argc}, path, -1, {}}, why);
  if (child < 0) {
    std::fprintf(stderr, "cannot run %s: %s\n", argv[1], why.c_str());
    return 2;
  }
  int wait = 0;
  waitpid(child, &wait, 0);
  return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
}
