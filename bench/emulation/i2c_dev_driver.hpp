// The kernel's I²C device driver (i2c-dev) for the simulated system's adapter, as a program
// sees it through /dev/i2c-N: a client state per open file (its address and flags), the
// ioctls with the kernel's limits and errors, read and write, and the SMBus commands built
// from plain transfers as the I²C core builds them for an adapter without SMBus of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/world/world.hpp"

class I2cDevDriver {
 public:
  // The functionality of a bit-banging adapter: plain transfers, 10-bit addresses, protocol
  // mangling, NOSTART, and every SMBus command emulated, PEC included.
  static constexpr unsigned long Functionality = 0x0FFF801F;

  // What an SMBus controller offers instead: the SMBus commands alone, PEC among them.
  static constexpr unsigned long SmbusFunctionality = 0x0EFF0008;

  // smbusOnly: the adapter is such a controller, which refuses plain transfers. timesOut: it
  // answers every transfer with ETIMEDOUT, and puts nothing on the wire.
  I2cDevDriver(World& world, bool smbusOnly, bool timesOut)
      : world_(world), smbusOnly_(smbusOnly), timesOut_(timesOut) {}

  // A new open file: its client starts at address 0, without flags.
  void opened(uint64_t file);
  // An ioctl on the open file: 0, a count, or -errno. data holds the structures of the
  // request as the channel carries them (see i2c_dev_calls.hpp), and on return what goes
  // back to the program.
  int64_t ioctl(uint64_t file, unsigned request, uint64_t argument, std::vector<uint8_t>& data);
  // read() and write() after I2C_SLAVE: one message each; the count, or -errno.
  int64_t read(uint64_t file, size_t count, std::vector<uint8_t>& bytes);
  int64_t write(uint64_t file, const uint8_t* bytes, size_t count);

  bool used() const { return !calls_.empty(); }
  // "i2c-dev calls: I2C_FUNCS 1, I2C_SLAVE 120, ...", in the order of the requests' numbers.
  std::string figures() const;

 private:
  struct Client {
    uint16_t address = 0;
    uint16_t flags = 0;  // I2C_M_TEN and I2C_CLIENT_PEC
  };

  int64_t setAddress(Client& client, uint64_t address, bool force);
  int64_t rdwr(std::vector<uint8_t>& data);
  int64_t smbus(const Client& client, std::vector<uint8_t>& data);
  int64_t smbusTransfer(const Client& client, uint8_t readWrite, uint8_t command, uint32_t size,
                        uint8_t* data);
  int transfer(std::vector<I2cMessage>& messages);

  World& world_;
  bool smbusOnly_, timesOut_;
  std::map<uint64_t, Client> clients_;
  std::map<std::string, uint64_t> calls_;
};
