#include "bench/launch.hpp"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "bench/channel.hpp"
#include "bench/containment.hpp"

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

extern char** environ;

namespace {

// The interpreter a script names on its #! line, or empty.
std::string Interpreter(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  if (!std::getline(file, line) || line.rfind("#!", 0) != 0) return "";
  const size_t start = line.find_first_not_of(" \t", 2);
  if (start == std::string::npos) return "";
  return line.substr(start, line.find_first_of(" \t\r", start) - start);
}

std::string WhyNot(const std::string& path, int depth) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    // A script runs in its interpreter, the loader's concern; anything else exec refuses.
    const std::string interpreter = Interpreter(path);
    if (interpreter.empty() || depth >= 4 || access(interpreter.c_str(), F_OK) != 0) return "";
    return WhyNot(interpreter, depth + 1);
  }
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64)
    return "it is no x86-64 program, and the bench's emulation is an x86-64 library";
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t{header.e_phentsize} * i));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
    if (segment.p_type == PT_INTERP) return "";
  }
  return "it is statically linked, and the emulation is preloaded by the dynamic loader, "
         "which a static program does not have";
}

bool Privileged(const std::string& path) {
  struct stat status {};
  return getxattr(path.c_str(), "security.capability", nullptr, 0) > 0 ||
         (stat(path.c_str(), &status) == 0 && (status.st_mode & (S_ISUID | S_ISGID)) != 0);
}

// An executable file of its own, unnamed: in memory, or where a system forbids that, in the
// temporary folder.
int AnonymousExecutable(const std::string& name) {
  constexpr unsigned Exec = 0x0010;  // MFD_EXEC, which kernels before 6.3 do not know
  int fd = memfd_create(name.c_str(), MFD_CLOEXEC | Exec);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd >= 0) return fd;
  const char* folder = std::getenv("TMPDIR");
  return open(folder != nullptr && *folder != '\0' ? folder : "/tmp",
              O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
}

// Why a user may not run a program that its group alone may run (as the package installs
// iictest-data and iictest-ctrl, for the group lp): empty where that is not the reason.
std::string GroupAlone(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || (status.st_mode & S_IXGRP) == 0 ||
      (status.st_mode & S_IXOTH) != 0)
    return "";
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == status.st_gid) return "";
  if (getegid() == status.st_gid) return "";
  const group* owner = getgrgid(status.st_gid);
  const std::string name = owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
  return " (only the group " + name + " may run it, and you are not in it: sudo adduser $USER " +
         name + ", then log in again)";
}

// What the child tells the bench when it cannot become the program.
struct Failure {
  int error;
  char what[160];
};

[[noreturn]] void Report(int pipe, const char* what, int error) {
  Failure failure{error, {}};
  std::snprintf(failure.what, sizeof failure.what, "%s", what);
  [[maybe_unused]] const ssize_t ignored = write(pipe, &failure, sizeof failure);
  _exit(127);
}

// Every signal the caller may have ignored or blocked is the program's to have at its default.
void DefaultSignals() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::vector<std::string> Environment(const std::vector<std::string>& set) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& ours : set)
      replaced = replaced || std::string_view(ours).substr(0, ours.find('=')) == name;
    if (!replaced) environment.emplace_back(entry);
  }
  environment.insert(environment.end(), set.begin(), set.end());
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string FindProgram(const std::string& name, std::string& why) {
  if (name.find('/') != std::string::npos) {
    if (access(name.c_str(), F_OK) == 0) return name;
    why = std::strerror(errno);
    return "";
  }
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  bool denied = false;
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      denied = true;
    }
    start = end + 1;
  }
  why = denied ? std::strerror(EACCES) : "not found on PATH";
  return "";
}

std::string WhyNoEmulation(const std::string& path) { return WhyNot(path, 0); }

int PrivateCopy(const std::string& path, std::string& readsAs) {
  if (!Privileged(path)) return -1;
  const int original = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (original < 0) return -1;
  const std::string name = path.substr(path.rfind('/') + 1);
  const int copy = AnonymousExecutable(name);
  char buffer[65536];
  ssize_t got = 0;
  bool copied = copy >= 0;
  while (copied && (got = read(original, buffer, sizeof buffer)) > 0)
    copied = write(copy, buffer, static_cast<size_t>(got)) == got;
  close(original);
  if (!copied || got < 0 || fchmod(copy, 0700) != 0) {
    if (copy >= 0) close(copy);
    return -1;
  }
  char target[PATH_MAX];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(copy)).c_str(), target, sizeof target - 1);
  readsAs.assign(target, length > 0 ? static_cast<size_t>(length) : 0);
  return copy;
}

pid_t StartProgram(const Launch& launch, std::string& why) {
  std::vector<std::string> set = launch.environment;
#ifdef __SANITIZE_ADDRESS__
  // In a build with the sanitizer, its runtime in the program must let the emulation take
  // SIGSEGV; and its leak check, which needs ptrace, cannot run under the filter.
  const char* told = std::getenv("ASAN_OPTIONS");
  set.push_back("ASAN_OPTIONS=" + std::string(told != nullptr ? told : "") +
                ":allow_user_segv_handler=1:detect_leaks=0");
#endif
  // Everything the child needs is made before the fork: after it, the child only makes
  // system calls until it execs.
  std::vector<std::string> arguments = launch.argv, environment = Environment(set);
  const std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t bench = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    DefaultSignals();
    // The program never outlives the bench.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != bench) _exit(127);
    std::string failed;
    if (!Contain(failed)) Report(report[1], failed.c_str(), 0);
    if (launch.copy >= 0)
      fexecve(launch.copy, argv.data(), envp.data());
    else
      execve(launch.path.c_str(), argv.data(), envp.data());
    Report(report[1], "", errno);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    why = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  // Closed by the exec that succeeds: nothing to read then.
  Failure failure{};
  ssize_t got;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) return child;
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  failure.what[sizeof failure.what - 1] = '\0';
  if (failure.what[0] != '\0') {
    why = failure.what;
  } else if (failure.error == ENOENT && !Interpreter(launch.path).empty()) {
    why = "its interpreter '" + Interpreter(launch.path) + "' is not there";
  } else {
    why = std::strerror(failure.error) +
          (failure.error == EACCES ? GroupAlone(launch.path) : std::string());
  }
  return -1;
}

std::vector<std::string> EmulationEnvironment(const std::string& library,
                                              const std::string& channel) {
  std::string preload = library;
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's runtime insists on coming first of all libraries.
  Dl_info runtime{};
  if (dladdr(reinterpret_cast<void*>(&__sanitizer_set_report_path), &runtime) != 0)
    preload = std::string(runtime.dli_fname) + ":" + preload;
#endif
  const char* preloaded = std::getenv("LD_PRELOAD");
  if (preloaded != nullptr && *preloaded != '\0') preload = preload + ":" + preloaded;
  return {"LD_PRELOAD=" + preload, std::string(ChannelVariable) + "=" + channel};
}

std::string EmulationLibrary() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "iictest-emulation.so";
  const std::string folder(self,
                           static_cast<size_t>(std::string_view(self, length).rfind('/') + 1));
  // Beside the bench where it was built, in its folder of its own where it is installed.
  const std::string built = folder + "iictest-emulation.so";
  if (access(built.c_str(), R_OK) == 0) return built;
  return folder + IICTEST_EMULATION_FROM_BIN + "/iictest-emulation.so";
}
