#include "bench/run_program.hpp"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/channel.hpp"
#include "bench/emulation/simulated_system.hpp"
#include "bench/launch.hpp"
#include "bench/run_end.hpp"

namespace {

// How long the program has to end of the signal that ended the bench before it is killed.
constexpr long GraceNs = 200'000'000;

ChannelServer* Server = nullptr;
volatile sig_atomic_t ChildChanged = 0, Ending = 0;

void OnChild(int) {
  ChildChanged = 1;
  if (Server != nullptr) Server->ring();
}

void OnEnding(int signal) {
  if (Ending == 0) Ending = signal;
  if (Server != nullptr) Server->ring();
}

long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// A process's parent, as /proc shows it; 0 where the process is gone.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  // After the name in parentheses: the state, then the parent.
  return std::atoi(line.c_str() + line.rfind(')') + 4);
}

// Every process below this one, as /proc shows their parents.
std::vector<pid_t> Descendants() {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid > 0) children.emplace(ParentOf(pid), pid);
  }
  closedir(proc);
  std::vector<pid_t> found;
  std::vector<pid_t> next = {getpid()};
  while (!next.empty()) {
    const pid_t pid = next.back();
    next.pop_back();
    const auto [begin, end] = children.equal_range(pid);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

// Kills a process found below the bench. Its number is held first, so that it cannot pass to
// another process meanwhile, and the process is killed only if it is still below the bench.
void KillIfBelow(pid_t pid) {
  const int held = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (held < 0) return;  // gone already
  pid_t above = pid;
  while (above > 1 && above != getpid()) above = ParentOf(above);
  if (above == getpid()) syscall(SYS_pidfd_send_signal, held, SIGKILL, nullptr, 0);
  close(held);
}

// Reaps every child that has ended: the program's own process, whose end goes to wait, and
// the orphans of the program, which come to the bench as its subreaper.
void ReapChildren(pid_t child, int& wait, bool& ended) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
    if (pid == child) {
      wait = status;
      ended = true;
    }
}

// Kills what is left of the program's processes and reaps them all.
void EndEveryDescendant(pid_t child, int& wait, bool& ended) {
  for (int round = 0; round < 1000; ++round) {
    ReapChildren(child, wait, ended);
    const std::vector<pid_t> left = Descendants();
    if (left.empty()) return;
    for (const pid_t descendant : left) KillIfBelow(descendant);
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Why the program cannot be run on the bench at all, said; false where it can.
bool Refused(const std::string& named, const std::string& path, const std::string& why,
             const std::string& library) {
  if (path.empty()) {
    std::fprintf(stderr, "iictest-bench: cannot run %s: %s\n", Quoted(named).c_str(), why.c_str());
    return true;
  }
  const std::string noEmulation = WhyNoEmulation(path);
  if (!noEmulation.empty()) {
    std::fprintf(stderr, "iictest-bench: cannot run %s on the bench: %s\n", Quoted(named).c_str(),
                 noEmulation.c_str());
    return true;
  }
  if (access(library.c_str(), R_OK) == 0) return false;
  std::fprintf(stderr, "iictest-bench: the emulation library %s is not there: %s\n",
               library.c_str(), std::strerror(errno));
  return true;
}

// Serves the program until its own process ends (its end then in wait), it does what the
// bench does not serve, or a signal ends the bench and the program has had its grace. The
// signal, or 0.
int Serve(ChannelServer& server, SimulatedSystem& system, pid_t child, int& wait, bool& ended) {
  int signal = 0;
  long deadline = 0;
  for (;;) {
    if (server.wait(signal != 0 ? deadline - NowNs() : -1)) {
      system.serve(server);
      if (!system.unserved().empty()) return 0;
      continue;
    }
    if (ChildChanged != 0) {
      ChildChanged = 0;
      ReapChildren(child, wait, ended);
      if (ended) return signal;
    }
    if (Ending != 0 && signal == 0) {
      // A harness's timeout signals the bench alone: the program hears it too.
      signal = Ending;
      kill(child, signal);
      deadline = NowNs() + GraceNs;
    }
    if (signal != 0 && NowNs() >= deadline) return signal;
  }
}

// The run's status, with a line where it is not simply the program's own.
int StatusOf(const SimulatedSystem& system, const std::string& named, const std::string& library,
             int signal, int wait) {
  if (!system.unserved().empty()) {
    std::fprintf(stderr, "iictest-bench: %s\n", system.unserved().c_str());
    return 4;
  }
  if (signal != 0) return 128 + signal;
  int status = WEXITSTATUS(wait);
  if (WIFSIGNALED(wait)) {
    status = 128 + WTERMSIG(wait);
    std::fprintf(stderr, "iictest-bench: %s ended by signal %d (%s)\n", named.c_str(),
                 WTERMSIG(wait), strsignal(WTERMSIG(wait)));
  }
  if (!system.emulated()) {
    std::fprintf(stderr,
                 "iictest-bench: the emulation did not start in %s (%s), so it ran on the real "
                 "system, where it could reach no port and no I2C device\n",
                 named.c_str(), library.c_str());
    if (status == 0) status = 2;
  }
  return status;
}

}  // namespace

int RunProgram(const CommandLine& line, std::FILE* trace) {
  const std::string& named = line.program[0];
  std::string why;
  const std::string path = FindProgram(named, why);
  const std::string library = EmulationLibrary();
  if (Refused(named, path, why, library)) {
    if (trace != nullptr) std::fclose(trace);
    return 2;
  }

  SimulatedSystem system(line);
  if (trace != nullptr) system.world().traceTo(trace);
  std::string runsFrom;
  const int copy = PrivateCopy(path, runsFrom);
  char real[PATH_MAX];
  ChannelServer server(
      system.setup(realpath(path.c_str(), real) != nullptr ? real : path, runsFrom));
  Server = &server;
  // Orphans of the program come to the bench, which reaps them and kills what is left.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  Handle(SIGCHLD, OnChild);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) Handle(signal, OnEnding);  // as the caller wished
  }

  Launch launch{line.program, path, copy, EmulationEnvironment(library, server.name())};
  const pid_t child = StartProgram(launch, why);
  if (copy >= 0) close(copy);
  const RunEnd end{&system.world(), trace, line.trace, line.stats,
                   [&system] { return system.figures(); }};
  if (child < 0) {
    std::fprintf(stderr, "iictest-bench: cannot run %s: %s\n", Quoted(named).c_str(), why.c_str());
    Server = nullptr;
    return FinishRun(end, 2);
  }
  int wait = 0;
  bool ended = false;
  const int signal = Serve(server, system, child, wait, ended);
  EndEveryDescendant(child, wait, ended);
  Server = nullptr;
  const int status = FinishRun(end, StatusOf(system, named, library, signal, wait));
  if (signal != 0) EndOfSignal(signal);
  return status;
}
