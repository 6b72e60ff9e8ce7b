#include "support/run_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  return text;
}

// A temporary file holding text, rewound, for a child's standard input.
int InputFile(const std::string& text) {
  FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  const int fd = dup(fileno(file));
  std::fclose(file);
  if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("input write failed");
  lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const int in = InputFile(options.input);
  // A reader that has gone: no read end is left anywhere once the child starts.
  if (options.output == Output::ClosedPipe) close(out[0]);
  const pid_t child = fork();
  if (child == 0) {
    if (options.inputKind == Input::Closed)
      close(STDIN_FILENO);
    else
      dup2(in, STDIN_FILENO);
    if (options.output == Output::DevFull) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    for (int fd : {in, out[1], err[0], err[1]}) close(fd);
    if (options.output != Output::ClosedPipe) close(out[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in);
  close(out[1]);
  close(err[1]);
  ProcessResult result;
  if (options.output != Output::ClosedPipe) result.out = ReadAll(out[0]);
  result.err = ReadAll(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult RunBench(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{IICTEST_BENCH};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.input = input;
  return RunProcess(argv, options);
}
