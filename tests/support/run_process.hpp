// Runs a program as a child process with given input, and collects what it wrote.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Standard output caught in a pipe, a full device, a pipe whose reader has gone, a closed
// descriptor, or a terminal (a pseudo-terminal that passes the bytes as they are).
enum class Output { Captured, DevFull, ClosedPipe, Closed, Terminal };
// Standard input from a file holding the input, from a pipe holding it, or closed.
enum class Input { Text, Pipe, Closed };

struct ProcessOptions {
  std::string input;
  Input inputKind = Input::Text;
  Output output = Output::Captured;
  // Variables set for the child (an empty value unsets one), and the child's argv[0] if given.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string argv0;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The bench with these arguments and this input, or with these options.
ProcessResult RunBench(const std::vector<std::string>& args, const std::string& input = "");
ProcessResult RunBenchWith(const std::vector<std::string>& args, const ProcessOptions& options);
