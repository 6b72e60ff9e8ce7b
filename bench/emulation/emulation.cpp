/*
 * Builds the simulated world when the library is loaded, then serves port instructions from a
 * signal handler. StartEmulation takes the options from the environment, creates the one Emulation
 * that Active points to, arranges the closing report and installs the handler, in that order. From
 * then on an in or out that faults is decoded, checked against the permitted ports, passed to the
 * world's port and stepped over, so the program goes on as if the processor had run it.
 */
#include "bench/emulation/emulation.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/emulation/port_instruction.hpp"
#include "bench/handoff.hpp"
#include "bench/run_end.hpp"

static Emulation* Active = nullptr;

Emulation* ActiveEmulation() { return Active; }

void NoteAccess(Emulation& emulation) {
  if (!emulation.capabilitiesAtFirstAccess.empty()) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[2]{};
  syscall(SYS_capget, &header, sets);
  // Version 3 splits a set into two 32-bit words, the second for capabilities 32 and up.
  // CAP_SYS_RAWIO, number 17, alone gives 20000 in hex.
  auto set = [&](uint32_t __user_cap_data_struct::*which) {
    return static_cast<uint64_t>(sets[1].*which) << 32 | sets[0].*which;
  };
  const uint64_t effective = set(&__user_cap_data_struct::effective),
                 permitted = set(&__user_cap_data_struct::permitted),
                 inheritable = set(&__user_cap_data_struct::inheritable);
  // The text is not empty even without capabilities, so the check at the top stops every later
  // access from replacing the first note.
  char text[96] = "none";
  if (effective != 0 || permitted != 0 || inheritable != 0)
    std::snprintf(text, sizeof text, "effective %llx, permitted %llx, inheritable %llx",
                  static_cast<unsigned long long>(effective),
                  static_cast<unsigned long long>(permitted),
                  static_cast<unsigned long long>(inheritable));
  emulation.capabilitiesAtFirstAccess = text;
}

// Ends the run because the program did what the bench does not serve; the trace and the
// figures are still written.
[[noreturn]] static void Unserved(const char* what) {
  std::fprintf(stderr, "iictest-bench: %s: %s\n", program_invocation_short_name, what);
  std::exit(UnservedStatus);
}

// The processor refused an instruction: the program has no I/O permission of its own, so each
// in and out lands here. The signal is synchronous, raised by the program's own instruction,
// never inside the C library, so the handler may use the world freely.
static void OnRefusedInstruction(int, siginfo_t* info, void* context) {
  greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  char what[160];
  // On x86 a general protection fault, which a refused in or out raises, carries SI_KERNEL; an
  // ordinary page fault carries another code.
  if (info->si_code != SI_KERNEL) {
    // A fault of memory, not a refused instruction: nothing in the process is to be trusted.
    const int length = std::snprintf(what, sizeof what, "iictest-bench: %s: memory fault at %p\n",
                                     program_invocation_short_name, info->si_addr);
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, what, length);
    // _exit skips the exit handlers, which would go on using this process's memory.
    _exit(UnservedStatus);
  }
  const auto* code = reinterpret_cast<const uint8_t*>(registers[REG_RIP]);
  const PortInstruction instruction = DecodePortInstruction(code);
  if (instruction.kind == PortInstruction::Unknown) {
    std::snprintf(what, sizeof what,
                  "instruction %02X %02X at %p is no in or out of one byte, and the bench "
                  "serves no other",
                  code[0], code[1], static_cast<const void*>(code));
    Unserved(what);
  }
  const uint16_t port = instruction.portInDx ? static_cast<uint16_t>(registers[REG_RDX] & 0xFFFF)
                                             : instruction.immediate;
  const bool out = instruction.kind == PortInstruction::OutByte;
  if (!Active->permitted[port]) {
    std::snprintf(what, sizeof what, "%s of port 0x%03X, which ioperm did not open to it",
                  out ? "write" : "read", port);
    Unserved(what);
  }
  ++Active->traps;
  NoteAccess(*Active);
  // Only the low byte belongs to the instruction, so a read keeps the rest of rax: 0x1234 becomes
  // 0x127F when the port gives 0x7F.
  greg_t& rax = registers[REG_RAX];
  if (out)
    Active->world.port().out(port, static_cast<uint8_t>(rax & 0xFF));
  else
    rax = (rax & ~greg_t{0xFF}) | Active->world.port().in(port);
  // Without this the handler would return to the same instruction, which would fault again without
  // end.
  registers[REG_RIP] += instruction.length;
}

// Gives -1 for a variable that is not set; both callers take a negative number as nothing to do.
static int FdFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? -1 : std::atoi(value);
}

static std::FILE* OpenTrace() {
  const int fd = FdFromEnvironment(TraceFdVariable);
  if (fd < 0) return nullptr;
  // A program that this process executes must not inherit the trace.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fdopen(fd, "w");
}

// Tells the bench that the emulation is in place.
static void SayReady() {
  const int fd = FdFromEnvironment(ReadyFdVariable);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t ignored = write(fd, "1", 1);
  close(fd);
}

__attribute__((constructor)) static void StartEmulation() {
  const char* options = std::getenv(OptionsVariable);
  if (options == nullptr) return;
  std::vector<std::string> arguments = SplitOptions(options);
  arguments.insert(arguments.begin(), "iictest-bench");
  std::vector<const char*> argv;
  // These pointers reach into the strings of arguments, which must stay unchanged until the parse
  // is done.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n", line.error.c_str());
    _exit(2);
  }
  // Lives as long as the process: the run ends with the process's exit.
  Active = new Emulation(line);
  std::FILE* trace = OpenTrace();
  if (trace != nullptr) Active->world.traceTo(trace);
  // The lambda captures nothing and reads Active when it is called, so the figures are those of
  // that moment.
  FinishAtExit({&Active->world, trace, line.trace, line.stats, [] {
                  std::string figures =
                      "trapped in/out instructions: " + std::to_string(Active->traps) + "\n";
                  if (!Active->capabilitiesAtFirstAccess.empty())
                    figures += "capabilities at the first port access: " +
                               Active->capabilitiesAtFirstAccess + "\n";
                  if (Active->ppdev.used()) figures += Active->ppdev.figures();
                  return figures;
                }});
  struct sigaction action {};
  action.sa_sigaction = OnRefusedInstruction;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  // Installed only after Active is set, because the handler uses it without a null check.
  sigaction(SIGSEGV, &action, nullptr);
  SayReady();
  // Removed last, since OpenTrace and SayReady read them. A program started from this one with the
  // same library then finds no options, and StartEmulation returns at once.
  for (const char* name : {OptionsVariable, TraceFdVariable, ReadyFdVariable}) unsetenv(name);
}
