// Runs a program as a child process with given input, and collects what it wrote.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  double seconds = 0;  // from its start to its end
};

// Standard output caught in a pipe, a full device, a pipe whose reader has gone, a closed
// descriptor, a terminal (a pseudo-terminal that passes the bytes as they are), or a small
// non-blocking pipe that is read only after a while.
enum class Output { Captured, DevFull, ClosedPipe, Closed, Terminal, SlowNonBlocking };
// Standard input from a file holding the input, from a pipe holding it, closed, from a pipe
// held open and empty until the process ends, or from a non-blocking pipe that gets the input
// only after a while.
enum class Input { Text, Pipe, Closed, HeldOpen, SlowNonBlocking };

struct ProcessOptions {
  std::string input;
  Input inputKind = Input::Text;
  Output output = Output::Captured;
  // Variables set for the child (an empty value unsets one), and the child's argv[0] if given.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string argv0;
  int signal = 0;  // sent to the process this long after it starts
  int signalAfterMs = 0;
  long fileSizeLimit = -1;  // RLIMIT_FSIZE for the process, in bytes
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The bench with these arguments and this input, or with these options.
ProcessResult RunBench(const std::vector<std::string>& args, const std::string& input = "");
ProcessResult RunBenchWith(const std::vector<std::string>& args, const ProcessOptions& options);
