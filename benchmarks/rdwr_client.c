/* An I2C client that only transfers: COUNT times one I2C_RDWR of one byte written to the
 * PCF8574 at 0x20, then the mean wall time of one, in ns, on standard output. */
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>

int main(int argc, char** argv) {
  const long count = argc > 1 ? atol(argv[1]) : 1000;
  const int bus = open("/dev/i2c-1", O_RDWR);
  unsigned char pins = 0x55;
  struct i2c_msg message = {0x20, 0, 1, &pins};
  struct i2c_rdwr_ioctl_data transfer = {&message, 1};
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long i = 0; i < count; ++i)
    if (ioctl(bus, I2C_RDWR, &transfer) != 1) return 1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%.1f\n", ((end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec)) / count);
  return 0;
}
