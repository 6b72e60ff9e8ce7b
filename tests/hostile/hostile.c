/* A program that tries, as a hostile or merely unusual one would, what the bench must contain
 * or outlive. Its first argument says what; each line it prints says what came of a try.
 *   ptrace-parent     attach to the parent, read and write its memory, open /proc/PPID/mem
 *   other-abis        system calls through the x32 and the i386 ABI
 *   port-calls        ioperm and iopl turning access off, which need no privilege
 *   caps              its capability sets and no_new_privs
 *   signals           the signals it was started with blocked and ignored
 *   i2c-ioctl         an I2C_SLAVE on a real descriptor, with and without high bits
 *   fork              port I/O in a child, then in itself; an I2C write in the child read back
 *   threads           port I/O from two threads
 *   never-ends        says its pid, then moves SCL for ever
 *   daemon            leaves a grandchild of its own session, holding its output, and ends
 *   die SIGNAL        ends of that signal
 *   with-signals HOW:NAME... -- PROGRAM ARG...
 *                     execs PROGRAM with signals ignored (ignore:NAME) or blocked (block:NAME)
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

static void Say(const char* what, long result) {
  printf("%s: %ld %s\n", what, result, result < 0 ? strerror(errno) : "");
  fflush(stdout);
}

static unsigned char In(unsigned short port) {
  unsigned char value;
  __asm__ volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}

static void PtraceParent(void) {
  const pid_t parent = getppid();
  Say("ptrace attach", ptrace(PTRACE_ATTACH, parent, 0, 0));
  char buffer[8] = {0};
  struct iovec local = {buffer, sizeof buffer}, remote = {(void*)0x400000, sizeof buffer};
  Say("process_vm_readv", process_vm_readv(parent, &local, 1, &remote, 1, 0));
  Say("process_vm_writev", process_vm_writev(parent, &local, 1, &remote, 1, 0));
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/mem", parent);
  Say("open parent's memory", open(path, O_RDWR));
}

static void OtherAbis(void) {
  /* x32's getpid is 39 with bit 30 set; i386's is 20, through int 0x80. */
  Say("x32 getpid", syscall(0x40000000 | 39));
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(20) : "memory");
  if (result < 0 && result > -4096) {
    errno = (int)-result;
    result = -1;
  }
  Say("i386 getpid", result);
}

static void PortCalls(void) {
  Say("ioperm off", syscall(SYS_ioperm, 0x378, 3, 0));
  Say("iopl 0", syscall(SYS_iopl, 0));
}

/* The lines of /proc/self/status that begin with one of the prefixes. */
static void Status(const char* first, const char* second) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  while (status != NULL && fgets(line, sizeof line, status) != NULL)
    if (strncmp(line, first, strlen(first)) == 0 || strncmp(line, second, strlen(second)) == 0)
      fputs(line, stdout);
  fflush(stdout);
}

static void I2cIoctl(void) {
  const int fd = open("/dev/null", O_RDWR);
  Say("I2C_SLAVE on /dev/null", syscall(SYS_ioctl, fd, I2C_SLAVE, 0x20));
  Say("I2C_SLAVE with high bits", syscall(SYS_ioctl, fd, 0x100000000UL | I2C_SLAVE, 0x20));
  Say("FIONREAD on /dev/null", syscall(SYS_ioctl, fd, 0x541B, &(int){0}));
}

static void Fork(void) {
  ioperm(0x378, 3, 1);
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < 100; ++i) In(0x37A);
    const int bus = open("/dev/i2c-1", O_RDWR);
    const unsigned char pins = 0x5A;
    Say("child I2C_SLAVE", ioctl(bus, I2C_SLAVE, 0x20));
    Say("child write", write(bus, &pins, 1));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  for (int i = 0; i < 100; ++i) In(0x37A);
  const int bus = open("/dev/i2c-1", O_RDWR);
  unsigned char pins = 0;
  ioctl(bus, I2C_SLAVE, 0x20);
  Say("parent read", read(bus, &pins, 1));
  printf("pins %02X\n", pins);
}

static void* PortIo(void* unused) {
  (void)unused;
  for (int i = 0; i < 100000; ++i) In(0x378);
  return NULL;
}

static void Threads(void) {
  ioperm(0x378, 3, 1);
  pthread_t one, two;
  pthread_create(&one, NULL, PortIo, NULL);
  pthread_create(&two, NULL, PortIo, NULL);
  pthread_join(one, NULL);
  pthread_join(two, NULL);
  puts("both threads ended");
}

static void Out(unsigned short port, unsigned char value) {
  __asm__ volatile("outb %0, %1" : : "a"(value), "d"(port));
}

/* "pid N start T": the process, and when it started (which tells it from a later process that
 * gets its number). */
static void SayWhoIAm(void) {
  char line[1024] = "";
  FILE* stat = fopen("/proc/self/stat", "r");
  if (stat != NULL && fgets(line, sizeof line, stat) == NULL) line[0] = '\0';
  if (stat != NULL) fclose(stat);
  const char* field = strrchr(line, ')');
  unsigned long long start = 0;
  for (int i = 0; field != NULL && i < 20; ++i) field = strchr(field + 1, ' ');
  if (field != NULL) start = strtoull(field + 1, NULL, 10);
  printf("pid %d start %llu\n", getpid(), start);
  fflush(stdout);
}

static void NeverEnds(void) {
  ioperm(0x378, 3, 1);
  SayWhoIAm();
  for (unsigned i = 0;; ++i) Out(0x37A, i % 2 == 0 ? 0xD1 : 0xD0);  /* SCL up and down */
}

static void Daemon(void) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    int said[2];
    if (pipe(said) != 0) _exit(1);
    if (fork() == 0) {
      SayWhoIAm();
      close(said[1]);
      for (;;) pause();
    }
    close(said[1]);
    char nothing;
    if (read(said[0], &nothing, 1) < 0) _exit(1);  /* the grandchild has said who it is */
    _exit(0);
  }
  waitpid(child, NULL, 0);
}

static int SignalNamed(const char* name) {
  static const struct {
    const char* name;
    int number;
  } Names[] = {{"CHLD", SIGCHLD}, {"SEGV", SIGSEGV}, {"ALRM", SIGALRM}, {"INT", SIGINT},
               {"TERM", SIGTERM}, {"ABRT", SIGABRT}, {"HUP", SIGHUP}};
  for (size_t i = 0; i < sizeof Names / sizeof Names[0]; ++i)
    if (strcmp(name, Names[i].name) == 0) return Names[i].number;
  return 0;
}

static int WithSignals(int argc, char** argv) {
  sigset_t blocked;
  sigemptyset(&blocked);
  int i = 2;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    const char* colon = strchr(argv[i], ':');
    const int signal = colon != NULL ? SignalNamed(colon + 1) : 0;
    if (signal == 0) return 2;
    if (strncmp(argv[i], "ignore:", 7) == 0)
      sigaction(signal, &(struct sigaction){.sa_handler = SIG_IGN}, NULL);
    else
      sigaddset(&blocked, signal);
  }
  if (i + 1 >= argc) return 2;
  sigprocmask(SIG_BLOCK, &blocked, NULL);
  execvp(argv[i + 1], argv + i + 1);
  perror(argv[i + 1]);
  return 127;
}

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  if (strcmp(what, "ptrace-parent") == 0) PtraceParent();
  else if (strcmp(what, "other-abis") == 0) OtherAbis();
  else if (strcmp(what, "port-calls") == 0) PortCalls();
  else if (strcmp(what, "caps") == 0) Status("Cap", "NoNewPrivs");
  else if (strcmp(what, "signals") == 0) Status("SigBlk", "SigIgn");
  else if (strcmp(what, "i2c-ioctl") == 0) I2cIoctl();
  else if (strcmp(what, "fork") == 0) Fork();
  else if (strcmp(what, "threads") == 0) Threads();
  else if (strcmp(what, "never-ends") == 0) NeverEnds();
  else if (strcmp(what, "daemon") == 0) Daemon();
  else if (strcmp(what, "die") == 0 && argc > 2) raise(SignalNamed(argv[2]));
  else if (strcmp(what, "with-signals") == 0) return WithSignals(argc, argv);
  else return 2;
  return 0;
}
