#include "bench/emulation/library/emulation.hpp"

#include <linux/capability.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench/emulation/library/port_instruction.hpp"

static Emulation* Active = nullptr;

Emulation* ActiveEmulation() { return Active; }

static pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

RequestHead Request(Call call, bool portAccess) {
  RequestHead request{};
  request.call = call;
  if (portAccess && !Active->capabilitiesSent.exchange(true)) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[2]{};
    syscall(SYS_capget, &header, sets);
    auto set = [&](uint32_t __user_cap_data_struct::*which) {
      return static_cast<uint64_t>(sets[1].*which) << 32 | sets[0].*which;
    };
    request.withCapabilities = true;
    request.effective = set(&__user_cap_data_struct::effective);
    request.permitted = set(&__user_cap_data_struct::permitted);
    request.inheritable = set(&__user_cap_data_struct::inheritable);
  }
  return request;
}

int64_t AskBench(const RequestHead& request, const void* in, void* out, size_t outCapacity,
                 size_t* outLength, bool signalsHeld) {
  return Ask(*Active->region, request, in, out, outCapacity, outLength, signalsHeld);
}

void Unserved(const char* what) {
  char text[256];
  const int length =
      std::snprintf(text, sizeof text, "%s: %s", program_invocation_short_name, what);
  RequestHead request = Request(Call::Unserved);
  request.length = static_cast<uint32_t>(length < 0 ? 0 : std::min<int>(length, sizeof text - 1));
  AskBench(request, text);
  _exit(UnservedStatus);
}

// The processor refused an instruction: the program has no I/O permission of its own, so each
// in and out lands here. The signal is synchronous, raised by the program's own instruction,
// never inside the C library, and every other signal waits while it is handled.
static void OnRefusedInstruction(int, siginfo_t* info, void* context) {
  greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  char what[160];
  if (info->si_code != SI_KERNEL) {
    // A fault of memory, not a refused instruction: nothing in the process is to be trusted.
    const int length = std::snprintf(what, sizeof what, "iictest-bench: %s: memory fault at %p\n",
                                     program_invocation_short_name, info->si_addr);
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, what, length);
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
  // One master drives a port: two threads taking turns at it would garble each other's bits.
  int owner = 0;
  const int self = ThreadId();
  if (!Active->portThread.compare_exchange_strong(owner, self) && owner != self) {
    std::snprintf(what, sizeof what,
                  "%s of port 0x%03X from a second thread (%d, after %d): the bench serves one "
                  "thread's port I/O",
                  out ? "write" : "read", port, self, owner);
    Unserved(what);
  }
  RequestHead request = Request(out ? Call::PortOut : Call::PortIn, true);
  request.a = port;
  request.b = static_cast<uint8_t>(registers[REG_RAX] & 0xFF);
  request.trapped = true;
  const int64_t value = AskBench(request, nullptr, nullptr, 0, nullptr, true);
  greg_t& rax = registers[REG_RAX];
  if (!out) rax = (rax & ~greg_t{0xFF}) | static_cast<uint8_t>(value);
  registers[REG_RIP] += instruction.length;
}

// A child of fork is a process of its own, with one thread.
static void AfterFork() {
  Active->portThread.store(0);
  Active->capabilitiesSent.store(false);
}

__attribute__((constructor)) static void StartEmulation() {
  ChannelRegion* region = ConnectToBench();
  if (region == nullptr) return;
  // Lives as long as the process.
  Active = new Emulation;
  Active->region = region;
  struct sigaction action {};
  action.sa_sigaction = OnRefusedInstruction;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  // A SIGSEGV held off, as the caller of this program may have left it, would kill the
  // program at its first port access instead of reaching the handler.
  sigset_t segv;
  sigemptyset(&segv);
  sigaddset(&segv, SIGSEGV);
  pthread_sigmask(SIG_UNBLOCK, &segv, nullptr);
  pthread_atfork(nullptr, nullptr, AfterFork);
  FindInheritedI2cFiles();
  RequestHead hello = Request(Call::Hello);
  hello.parent = getppid();
  AskBench(hello);
}
