#include "driver/console.hpp"

#include <poll.h>
#include <unistd.h>

#include <cctype>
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

// A console left non-blocking (by another program that shares it) has no room or no input
// yet: that is a wait, not a failure.
static bool WaitedFor(int Fd, short Event) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd Console{Fd, Event, 0};
  while (poll(&Console, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

static void WriteBytes(const char* Bytes, size_t Count) {
  while (Count > 0) {
    const ssize_t Written = write(ConsoleOutput, Bytes, Count);
    if (Written < 0 && (errno == EINTR || WaitedFor(ConsoleOutput, POLLOUT))) continue;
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
    if (errno != EINTR && !WaitedFor(ConsoleInput, POLLIN)) ConsoleFailed("read");
  }
}

void WaitForEnter() {
  char Byte;
  bool First = true;
  while (!InputEnded) {
    if (!ReadByte(Byte)) {
      InputEnded = true;
      return;
    }
    if (Byte == 0x1A) {
      // The end-of-file byte is left for whoever reads the input next, where it can step back
      // (a file); from a pipe or a terminal it is gone.
      lseek(ConsoleInput, -1, SEEK_CUR);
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

// The locale's character set as setlocale would find it, from the environment alone: the
// codeset of the first of LC_ALL, LC_CTYPE and LANG that is set ("de_DE.UTF-8@euro").
static bool LocaleIsUtf8() {
  static const char* const Names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char* Locale = nullptr;
  for (const char* Name : Names) {
    Locale = std::getenv(Name);
    if (Locale != nullptr && *Locale != '\0') break;
  }
  const char* Codeset = Locale != nullptr ? std::strchr(Locale, '.') : nullptr;
  if (Codeset == nullptr) return false;
  char Plain[8];
  size_t Length = 0;
  for (const char* C = Codeset + 1; *C != '\0' && *C != '@'; ++C) {
    if (*C == '-' || *C == '_') continue;
    if (Length == sizeof Plain - 1) return false;
    Plain[Length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*C)));
  }
  Plain[Length] = '\0';
  return std::strcmp(Plain, "utf8") == 0;
}

bool ConsoleTakesUtf8() { return isatty(ConsoleOutput) == 1 && LocaleIsUtf8(); }

void ConsoleAttach(int Input, int Output) {
  ConsoleInput = Input;
  ConsoleOutput = Output;
  InputEnded = false;
  SkipLineFeed = false;
}
