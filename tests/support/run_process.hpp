// Runs a program as a child process with given input, and collects what it wrote.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

enum class Output { Captured, DevFull, ClosedPipe };
enum class Input { Text, Closed };

struct ProcessOptions {
  std::string input;
  Input inputKind = Input::Text;
  Output output = Output::Captured;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The bench with these arguments and this input.
ProcessResult RunBench(const std::vector<std::string>& args, const std::string& input = "");
