/*
 * Runs a child process with its standard streams wired as the options ask, and returns its output,
 * error text, status and elapsed time. The descriptors are made before the fork; the child moves
 * its ends onto the standard streams and executes the program, while the parent closes its copies
 * so that its reads can end. Threads feed a slow input and send a signal while the calling thread
 * drains standard output, then standard error, and only then collects the child.
 */
#include "support/run_process.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Takes ownership of fd. A read error ends the loop just as end of file does, which the terminal
// case needs: on Linux the master side reports EIO, not 0, once the last slave descriptor is
// closed.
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
  // The child inherits this offset, so without the rewind it would start at end of file.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

// In the child: standard output as asked, from the pipe, the pseudo-terminal or elsewhere.
static void SetUpOutput(Output output, int pipeEnd, int terminal) {
  // Every write to /dev/full fails with ENOSPC. The pipe stays unused, so the parent reads an
  // empty output.
  if (output == Output::DevFull) {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
    close(full);
  } else if (output == Output::Closed) {
    close(STDOUT_FILENO);
  } else if (output == Output::Terminal) {
    termios raw{};
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);  // no CR before each LF: the bytes as the program wrote them
    tcsetattr(terminal, TCSANOW, &raw);
    dup2(terminal, STDOUT_FILENO);
  } else {
    // The slow pipe and the closed pipe come through here too; what sets them apart is done by the
    // parent before the fork.
    dup2(pipeEnd, STDOUT_FILENO);
  }
}

// How long a slow input or output waits before it moves.
constexpr auto Slowly = std::chrono::milliseconds(200);

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  int out[2], err[2], terminal[2] = {-1, -1};
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  if (options.output == Output::SlowNonBlocking) {
    // The small pipe can fill while the parent pauses before reading, and a full one gives the
    // child EAGAIN instead of blocking. The flag belongs to the open pipe end, so it survives
    // dup2.
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
  }
  if (options.output == Output::Terminal &&
      openpty(&terminal[0], &terminal[1], nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  int in = -1, inPipe[2], held = -1;
  if (options.inputKind == Input::HeldOpen || options.inputKind == Input::SlowNonBlocking) {
    if (pipe(inPipe) != 0) throw std::runtime_error("input pipe failed");
    if (options.inputKind == Input::SlowNonBlocking) fcntl(inPipe[0], F_SETFL, O_NONBLOCK);
    in = inPipe[0];
    // The parent keeps the write end. With HeldOpen nothing is ever written, so the child sees
    // neither data nor end of file for as long as it runs.
    held = inPipe[1];
  } else if (options.inputKind == Input::Pipe) {
    // Small inputs only: all of it waits in the pipe before the child starts.
    if (pipe(inPipe) != 0 || write(inPipe[1], options.input.data(), options.input.size()) !=
                                 static_cast<ssize_t>(options.input.size()))
      throw std::runtime_error("input pipe failed");
    close(inPipe[1]);
    in = inPipe[0];
  } else {
    in = InputFile(options.input);
  }
  // A reader that has gone: no read end is left anywhere once the child starts.
  if (options.output == Output::ClosedPipe) close(out[0]);
  const pid_t child = fork();
  if (child == 0) {
    if (options.inputKind == Input::Closed)
      close(STDIN_FILENO);
    else
      dup2(in, STDIN_FILENO);
    SetUpOutput(options.output, out[1], terminal[1]);
    dup2(err[1], STDERR_FILENO);
    // The comparison skips the -1 of a terminal that was not opened and spares the standard
    // streams just set up.
    for (int fd : {in, out[1], err[0], err[1], terminal[0], terminal[1]})
      if (fd > STDERR_FILENO) close(fd);
    if (options.output != Output::ClosedPipe) close(out[0]);
    // A write end left in the child would keep its own input from reaching end of file.
    if (held >= 0) close(held);
    // Zero is a real limit; a negative value leaves the limit alone. Set after the fork, it binds
    // the child and not the test process.
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // An empty value removes the variable, so a variable that is set but empty cannot be asked
    // for.
    for (const auto& [name, value] : options.environment) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Only the name the program sees changes; the file executed is still argv[0], which must
    // therefore exist in the list.
    if (!options.argv0.empty()) args[0] = const_cast<char*>(options.argv0.c_str());
    execv(argv[0].c_str(), args.data());
    // Reached only if execv fails. _exit skips the exit handlers and the buffered output copied
    // from the parent, and 127 is what a shell gives for a command not found.
    _exit(127);
  }
  close(in);
  // While the parent holds a write end, reading the other end never reaches end of file.
  close(out[1]);
  close(err[1]);
  std::thread writer, signaller;
  if (held >= 0)
    writer = std::thread([held, &options] {
      if (options.inputKind == Input::SlowNonBlocking) {
        // Until this pause is over the child's reads give EAGAIN; then all the input arrives at
        // once, and the close marks its end.
        std::this_thread::sleep_for(Slowly);
        [[maybe_unused]] const ssize_t ignored =
            write(held, options.input.data(), options.input.size());
        close(held);
      }
    });
  // Held by a descriptor, the process's number passes to no other process before the signal.
  const int process =
      options.signal != 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1;
  if (process >= 0)
    signaller = std::thread([process, &options] {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.signalAfterMs));
      syscall(SYS_pidfd_send_signal, process, options.signal, nullptr, 0);
    });
  if (options.output == Output::SlowNonBlocking) std::this_thread::sleep_for(Slowly);
  ProcessResult result;
  if (options.output == Output::Terminal) {
    close(terminal[1]);
    close(out[0]);
    result.out = ReadAll(terminal[0]);  // until the last writer is gone
  } else if (options.output != Output::ClosedPipe) {
    result.out = ReadAll(out[0]);
  }
  result.err = ReadAll(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The signaller sleeps its full delay even when the child has already ended, and the measured
  // seconds include that wait.
  if (signaller.joinable()) signaller.join();
  if (process >= 0) close(process);
  if (writer.joinable()) writer.join();
  // In the slow case the writer has closed held already; closing it again could hit a descriptor
  // opened since.
  if (held >= 0 && options.inputKind == Input::HeldOpen) close(held);
  // An exit code passes through as it is, and a death by signal follows the shell's convention:
  // SIGTERM, 15, gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

ProcessResult RunBenchWith(const std::vector<std::string>& args, const ProcessOptions& options) {
  std::vector<std::string> argv{IICTEST_BENCH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, options);
}

ProcessResult RunBench(const std::vector<std::string>& args, const std::string& input) {
  ProcessOptions options;
  options.input = input;
  return RunBenchWith(args, options);
}
