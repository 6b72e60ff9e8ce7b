/* A user's own I2C program, in C: it opens /dev/i2c-1 and makes the calls its arguments name,
 * one a line: the call, then its result and, where it failed, the errno's name.
 *   slave=A force=A tenbit=V pec=V retries=V timeout=V   the ioctls of those names
 *   funcs                     I2C_FUNCS, in hex
 *   read=N  write=HH[,HH]...  read() and write() after I2C_SLAVE
 *   rdwr=DESC[,DESC]...       one I2C_RDWR: each DESC wN@A (N bytes 0x01, 0x02, ...) or rN@A
 *   rdwr-count=N              N messages writing one byte to 0x20
 *   rdwr-null  rdwr-length=N  no messages at all; one message of N bytes
 *   block-read=A,LENGTH       a message read with I2C_M_RECV_LEN, its buffer LENGTH long
 *   smbus=RW,SIZE,COMMAND[,HH]...   one I2C_SMBUS, its data (a block: its length first)
 *   unknown                   a request the device does not know
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static unsigned char Buffers[64][8200];

static void Said(const char* call, long result) {
  printf("%s: %ld%s%s\n", call, result, result < 0 ? " " : "",
         result < 0 ? strerrorname_np(errno) : "");
}

static void Bytes(const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) printf("%s%02x", i == 0 ? "  " : " ", bytes[i]);
  if (count > 0) putchar('\n');
}

static long Rdwr(struct i2c_msg* messages, unsigned count, int bus) {
  struct i2c_rdwr_ioctl_data data = {messages, count};
  return ioctl(bus, I2C_RDWR, &data);
}

static void Call(int bus, const char* call) {
  const char* value = strchr(call, '=');
  value = value != NULL ? value + 1 : "";
  struct i2c_msg messages[64];
  unsigned long number = strtoul(value, NULL, 0);
  if (strncmp(call, "slave=", 6) == 0)
    Said(call, ioctl(bus, I2C_SLAVE, number));
  else if (strncmp(call, "force=", 6) == 0)
    Said(call, ioctl(bus, I2C_SLAVE_FORCE, number));
  else if (strncmp(call, "tenbit=", 7) == 0)
    Said(call, ioctl(bus, I2C_TENBIT, number));
  else if (strncmp(call, "pec=", 4) == 0)
    Said(call, ioctl(bus, I2C_PEC, number));
  else if (strncmp(call, "retries=", 8) == 0)
    Said(call, ioctl(bus, I2C_RETRIES, number));
  else if (strncmp(call, "timeout=", 8) == 0)
    Said(call, ioctl(bus, I2C_TIMEOUT, number));
  else if (strcmp(call, "unknown") == 0)
    Said(call, ioctl(bus, 0x0799, 0));
  else if (strcmp(call, "funcs") == 0) {
    unsigned long funcs = 0;
    Said(call, ioctl(bus, I2C_FUNCS, &funcs));
    printf("  %lx\n", funcs);
  } else if (strncmp(call, "read=", 5) == 0) {
    const long got = read(bus, Buffers[0], number);
    Said(call, got);
    Bytes(Buffers[0], got > 8 ? 8 : (int)got);
  } else if (strncmp(call, "write=", 6) == 0) {
    int count = 0;
    for (const char* at = value; *at != '\0'; at += strspn(at, ","))
      Buffers[0][count++] = (unsigned char)strtoul(at, (char**)&at, 16);
    Said(call, write(bus, Buffers[0], count));
  } else if (strncmp(call, "rdwr=", 5) == 0) {
    unsigned count = 0;
    for (const char* at = value; *at != '\0'; at += strspn(at, ",")) {
      const int read = *at == 'r';
      const unsigned length = strtoul(at + 1, (char**)&at, 10);
      const unsigned address = strtoul(at + 1, (char**)&at, 0);
      for (unsigned i = 0; i < length; ++i) Buffers[count][i] = (unsigned char)(i + 1);
      messages[count] = (struct i2c_msg){address, read ? I2C_M_RD : 0, length, Buffers[count]};
      ++count;
    }
    Said(call, Rdwr(messages, count, bus));
    for (unsigned i = 0; i < count; ++i)
      if (messages[i].flags & I2C_M_RD) Bytes(messages[i].buf, messages[i].len);
  } else if (strncmp(call, "rdwr-count=", 11) == 0) {
    for (unsigned i = 0; i < number && i < 64; ++i)
      messages[i] = (struct i2c_msg){0x20, 0, 1, Buffers[i]};
    Said(call, Rdwr(messages, (unsigned)number, bus));
  } else if (strcmp(call, "rdwr-null") == 0) {
    Said(call, Rdwr(NULL, 1, bus));
  } else if (strncmp(call, "rdwr-length=", 12) == 0) {
    messages[0] = (struct i2c_msg){0x20, 0, (unsigned short)number, Buffers[0]};
    Said(call, Rdwr(messages, 1, bus));
  } else if (strncmp(call, "block-read=", 11) == 0) {
    char* end;
    const unsigned address = strtoul(value, &end, 0);
    Buffers[0][0] = 1; /* the block's count byte, read before its bytes */
    messages[0] = (struct i2c_msg){address, I2C_M_RD | I2C_M_RECV_LEN,
                                   (unsigned short)strtoul(end + 1, NULL, 0), Buffers[0]};
    Said(call, Rdwr(messages, 1, bus));
  } else if (strncmp(call, "smbus=", 6) == 0) {
    char* at;
    union i2c_smbus_data data = {0};
    const unsigned char readWrite = (unsigned char)strtoul(value, &at, 0);
    const unsigned size = strtoul(at + 1, &at, 0);
    const unsigned char command = (unsigned char)strtoul(at + 1, &at, 0);
    for (int i = 0; *at == ','; ++i) data.block[i] = (unsigned char)strtoul(at + 1, &at, 16);
    struct i2c_smbus_ioctl_data args = {readWrite, command, size, &data};
    Said(call, ioctl(bus, I2C_SMBUS, &args));
    Bytes(data.block, 4);
  } else {
    printf("%s: not a call\n", call);
  }
}

int main(int argc, char** argv) {
  const int bus = open("/dev/i2c-1", O_RDWR);
  if (bus < 0) {
    perror("/dev/i2c-1");
    return 1;
  }
  for (int i = 1; i < argc; ++i) Call(bus, argv[i]);
  return 0;
}
