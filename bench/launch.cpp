#include "bench/launch.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "bench/handoff.hpp"

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// What LD_PRELOAD must hold: the emulation, and in a build with AddressSanitizer its runtime
// before it, since that runtime insists on coming first of all libraries.
std::string PreloadList(const std::string& emulation) {
  std::string list = emulation;
#ifdef __SANITIZE_ADDRESS__
  Dl_info runtime{};
  if (dladdr(reinterpret_cast<void*>(&__sanitizer_set_report_path), &runtime) != 0)
    list = std::string(runtime.dli_fname) + ":" + list;
#endif
  const char* preloaded = std::getenv("LD_PRELOAD");
  if (preloaded != nullptr && *preloaded != '\0') list = list + ":" + preloaded;
  return list;
}

// Takes CAP_SYS_RAWIO out of this process's sets, and out of its bounding set where it holds
// CAP_SETPCAP to do so; no_new_privs then keeps any exec from granting it again.
bool DropPortPrivilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[2]{};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  static_assert(CAP_SYS_RAWIO < 32);
  const uint32_t rawio = 1u << CAP_SYS_RAWIO;
  sets[0].effective &= ~rawio;
  sets[0].permitted &= ~rawio;
  sets[0].inheritable &= ~rawio;
  if (syscall(SYS_capset, &header, sets) != 0) return false;
  if (prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0) != 0 && errno != EPERM) return false;
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// With the emulation in place the program never makes these calls to the kernel; without it,
// the kernel refuses them: ioperm and iopl, and every ppdev ioctl (type 'p', numbers from 0x80),
// so that not even a /dev/parportN the user may open is ever reached.
bool ForbidPortCalls() {
  constexpr uint32_t Refuse = SECCOMP_RET_ERRNO | EPERM;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Refuse),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioperm, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_iopl, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 2, 1),
      BPF_STMT(BPF_RET | BPF_K, Refuse),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // an ioctl: its request's low half holds the type and the number
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xFF80),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x7080, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, Refuse),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

[[noreturn]] void ChildFailed(const char* what, const std::string& program) {
  std::fprintf(stderr, "iictest-bench: cannot start %s: %s: %s\n", program.c_str(), what,
               std::strerror(errno));
  _exit(127);
}

// A program installed with a capability (or set-user-ID) runs in the loader's secure mode,
// which preloads nothing: the bench runs a copy of it, the same bytes without the privilege,
// from a folder of its own. Empty where the program itself will do.
std::string PrivateCopy(const std::string& program) {
  struct stat status {};
  const bool privileged =
      getxattr(program.c_str(), "security.capability", nullptr, 0) > 0 ||
      (stat(program.c_str(), &status) == 0 && (status.st_mode & (S_ISUID | S_ISGID)) != 0);
  if (!privileged) return "";
  char folder[] = "/tmp/iictest-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return "";
  const std::filesystem::path copy =
      std::filesystem::path(folder) / std::filesystem::path(program).filename();
  std::error_code failed;
  std::filesystem::copy_file(program, copy, failed);
  if (failed || chmod(copy.c_str(), 0700) != 0) {
    std::filesystem::remove_all(folder, failed);
    return "";
  }
  return copy.string();
}

// In the child: hands the emulation its settings, seals off port access, becomes the program
// (by its own name, from the file at runnable).
[[noreturn]] void BecomeProgram(const Launch& launch, const std::string& runnable, int readyFd) {
  if (!launch.emulation.empty()) {
    setenv("LD_PRELOAD", PreloadList(launch.emulation).c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
    // The runtime must let the emulation take SIGSEGV, whatever else it was told.
    const char* told = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS",
           (std::string(told != nullptr ? told : "") + ":allow_user_segv_handler=1").c_str(), 1);
#endif
    setenv(OptionsVariable, JoinOptions(launch.options).c_str(), 1);
    setenv(ReadyFdVariable, std::to_string(readyFd).c_str(), 1);
    if (launch.traceFd >= 0) setenv(TraceFdVariable, std::to_string(launch.traceFd).c_str(), 1);
  }
  if (!DropPortPrivilege()) ChildFailed("dropping the port privilege", launch.program);
  if (!ForbidPortCalls()) ChildFailed("forbidding port calls", launch.program);
  char* const argv[] = {const_cast<char*>(launch.program.c_str()), nullptr};
  execv(runnable.c_str(), argv);
  ChildFailed("exec", launch.program);
}

int ExitStatus(int wait) { return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait); }

}  // namespace

Ended RunShippedProgram(const Launch& launch) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return {127, false};
  const std::string copy = launch.emulation.empty() ? "" : PrivateCopy(launch.program);
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return {127, false};
  }
  if (child == 0) {
    close(ready[0]);
    // Kept open across exec, for the emulation to say it runs.
    BecomeProgram(launch, copy.empty() ? launch.program : copy, fcntl(ready[1], F_DUPFD, 3));
  }
  close(ready[1]);
  char said = 0;
  ssize_t got;
  while ((got = read(ready[0], &said, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  int wait = 0;
  while (waitpid(child, &wait, 0) < 0 && errno == EINTR) {
  }
  if (!copy.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(copy).parent_path(), ignored);
  }
  return {ExitStatus(wait), got == 1};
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
