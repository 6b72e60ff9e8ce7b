// Runs program code in this process with its console on temporary files.
#pragma once

#include <string>

class ConsoleCapture {
 public:
  explicit ConsoleCapture(const std::string& input = "");
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Everything written so far.
  std::string output() const;
  // The input not yet read.
  std::string unread() const;
  // How many bytes the program has written, and read.
  size_t written() const;
  size_t consumed() const;

 private:
  int in_, out_;
};
