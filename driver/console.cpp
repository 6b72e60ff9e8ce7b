#include "driver/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static int ConsoleInput = STDIN_FILENO;
static int ConsoleOutput = STDOUT_FILENO;
static bool InputEnded;    // end of input or 0x1A seen: waits return at once from now on
static bool SkipLineFeed;  // the last line ended at CR: an LF that comes next belongs to it

[[noreturn]] static void ConsoleFailed(const char* What) {
  const char* Reason = std::strerror(errno);
  const char* Parts[] = {
      program_invocation_short_name, ": console ", What, " failed: ", Reason, "\n"};
  for (const char* Part : Parts) {
    [[maybe_unused]] const ssize_t Ignored = write(STDERR_FILENO, Part, std::strlen(Part));
  }
  // The program writes nothing more; exit rather than _exit lets a host that runs it (the
  // bench) close its own records.
  std::exit(1);
}

static void WriteBytes(const char* Bytes, size_t Count) {
  while (Count > 0) {
    const ssize_t Written = write(ConsoleOutput, Bytes, Count);
    if (Written < 0 && errno == EINTR) continue;
    if (Written == 0) errno = EIO;
    if (Written <= 0) ConsoleFailed("write");
    Bytes += Written;
    Count -= static_cast<size_t>(Written);
  }
}

void WriteText(const char* Text) { WriteBytes(Text, std::strlen(Text)); }

void WriteLine(const char* Text) {
  char Line[256];
  const size_t Length = std::strlen(Text);
  if (Length + 2 > sizeof Line) {
    WriteText(Text);
    WriteLineEnd();
    return;
  }
  std::memcpy(Line, Text, Length);
  std::memcpy(Line + Length, "\r\n", 2);
  WriteBytes(Line, Length + 2);
}

void WriteLineEnd() { WriteBytes("\r\n", 2); }

void WriteHex(uint8_t Value) {
  static const char Digits[] = "0123456789ABCDEF";
  const char Pair[2] = {Digits[Value >> 4], Digits[Value & 15]};
  WriteBytes(Pair, 2);
}

// One byte of input; false at the end of input.
static bool ReadByte(char& Byte) {
  for (;;) {
    const ssize_t Got = read(ConsoleInput, &Byte, 1);
    if (Got == 1) return true;
    if (Got == 0) return false;
    if (errno != EINTR) ConsoleFailed("read");
  }
}

void WaitForEnter() {
  char Byte;
  bool First = true;
  while (!InputEnded) {
    if (!ReadByte(Byte) || Byte == 0x1A) {
      InputEnded = true;
      return;
    }
    const bool LineFeedOfLastLine = First && SkipLineFeed && Byte == '\n';
    First = false;
    SkipLineFeed = Byte == '\r';
    if (LineFeedOfLastLine) continue;
    if (Byte == '\n' || Byte == '\r') return;
  }
}

void ConsoleAttach(int Input, int Output) {
  ConsoleInput = Input;
  ConsoleOutput = Output;
  InputEnded = false;
  SkipLineFeed = false;
}
