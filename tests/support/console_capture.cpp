/*
 * Puts the program's console on two temporary files, so that code run in this process reads
 * prepared input and its output can be fetched at any moment. Output and unread input are fetched
 * with pread, which leaves the file offsets alone; the input's offset therefore keeps telling how
 * much the program has consumed.
 */
#include "support/console_capture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "driver/console.hpp"

static int TemporaryFile() {
  FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  // The file has no name left, so this duplicate alone keeps it alive after fclose.
  const int fd = dup(fileno(file));
  std::fclose(file);
  return fd;
}

static std::string ReadFrom(int fd, off_t offset) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = pread(fd, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return text;
}

ConsoleCapture::ConsoleCapture(const std::string& input)
    : in_(TemporaryFile()), out_(TemporaryFile()) {
  if (write(in_, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("input write failed");
  // The write left the offset at the end, where the program would find no input.
  lseek(in_, 0, SEEK_SET);
  ConsoleAttach(in_, out_);
}

ConsoleCapture::~ConsoleCapture() {
  // The console moves back before the descriptors close, so it is not left on closed ones.
  ConsoleAttach(STDIN_FILENO, STDOUT_FILENO);
  close(in_);
  close(out_);
}

std::string ConsoleCapture::output() const { return ReadFrom(out_, 0); }

size_t ConsoleCapture::written() const {
  struct stat status {};
  fstat(out_, &status);
  return static_cast<size_t>(status.st_size);
}

size_t ConsoleCapture::consumed() const { return static_cast<size_t>(lseek(in_, 0, SEEK_CUR)); }

std::string ConsoleCapture::unread() const { return ReadFrom(in_, lseek(in_, 0, SEEK_CUR)); }
