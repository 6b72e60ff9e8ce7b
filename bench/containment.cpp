#include "bench/containment.hpp"

#include <cap-ng.h>
#include <linux/capability.h>
#include <linux/i2c-dev.h>
#include <seccomp.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

namespace {

bool Failed(std::string& why, const char* what, int error) {
  why = std::string(what) + ": " + std::strerror(error);
  return false;
}

// The bounding set can be changed only by a process that holds CAP_SETPCAP.
capng_select_t WithBounds(capng_select_t select) {
  return capng_have_capability(CAPNG_EFFECTIVE, CAP_SETPCAP) != 0
             ? static_cast<capng_select_t>(select | CAPNG_SELECT_BOUNDS)
             : select;
}

// The requests a program might make of a real /dev/i2c-N, and ppdev's ('p', from 0x80).
constexpr unsigned I2cRequests[] = {I2C_RETRIES,     I2C_TIMEOUT, I2C_SLAVE, I2C_TENBIT, I2C_FUNCS,
                                    I2C_SLAVE_FORCE, I2C_RDWR,    I2C_PEC,   I2C_SMBUS};

}  // namespace

bool GiveUpPortPrivilege(std::string& why) {
  if (capng_get_caps_process() != 0) return Failed(why, "reading its capabilities", errno);
  capng_update(CAPNG_DROP,
               static_cast<capng_type_t>(CAPNG_EFFECTIVE | CAPNG_PERMITTED | CAPNG_INHERITABLE |
                                         CAPNG_BOUNDING_SET | CAPNG_AMBIENT),
               CAP_SYS_RAWIO);
  if (capng_apply(
          WithBounds(static_cast<capng_select_t>(CAPNG_SELECT_CAPS | CAPNG_SELECT_AMBIENT))) != 0)
    return Failed(why, "giving up CAP_SYS_RAWIO", errno);
  // Not dumpable: no process of another's, nor one without CAP_SYS_PTRACE, may attach to it
  // or open its memory.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Failed(why, "PR_SET_DUMPABLE", errno);
  return true;
}

bool Contain(std::string& why) {
  if (capng_get_caps_process() != 0) return Failed(why, "reading its capabilities", errno);
  const capng_select_t select =
      WithBounds(static_cast<capng_select_t>(CAPNG_SELECT_CAPS | CAPNG_SELECT_AMBIENT));
  capng_clear(CAPNG_SELECT_ALL);
  if (capng_apply(select) != 0) return Failed(why, "dropping its capabilities", errno);
  // No exec may grant any again: neither a file capability nor set-user-ID.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed(why, "no_new_privs", errno);

  // Everything else is allowed: the bench must run any program, shells and interpreters too.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return Failed(why, "building its system-call filter", ENOMEM);
  const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  int result = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, refuse);
  for (const int call : {SCMP_SYS(ioperm), SCMP_SYS(iopl), SCMP_SYS(ptrace),
                         SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev)})
    if (result == 0) result = seccomp_rule_add(filter, refuse, call, 0);
  // The kernel takes an ioctl's request as 32 bits: the compared bits are the low 32 alone.
  for (const unsigned request : I2cRequests)
    if (result == 0)
      result = seccomp_rule_add(filter, refuse, SCMP_SYS(ioctl), 1,
                                SCMP_A1(SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, request));
  if (result == 0)
    result = seccomp_rule_add(filter, refuse, SCMP_SYS(ioctl), 1,
                              SCMP_A1(SCMP_CMP_MASKED_EQ, 0xFF80u, 0x7080u));
  if (result == 0) result = seccomp_load(filter);
  seccomp_release(filter);
  if (result != 0) return Failed(why, "installing its system-call filter", -result);
  return true;
}
