// How an ioctl of the kernel's I²C device travels from a program's process to the bench's
// driver: the structures that the kernel would copy out of the program's memory, flattened,
// and what it would copy back. The library and the driver both keep to the kernel's rules of
// what it copies, when.
#pragma once

#include <linux/i2c.h>

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t MostMessages = 42;      // I2C_RDWR_IOCTL_MAX_MSGS
inline constexpr uint16_t LongestMessage = 8192;  // of I2C_RDWR, and of read and write
inline constexpr uint16_t ClientPec = 0x04;       // I2C_CLIENT_PEC, the kernel's own flag
inline constexpr size_t SmbusDataBytes = I2C_SMBUS_BLOCK_MAX + 2;  // union i2c_smbus_data

// I2C_RDWR: the head, its messages (no more than MostMessages), then the bytes of each message
// to write that is no longer than LongestMessage, in order. Back: for each message read, its
// length (two bytes) and its bytes.
struct RdwrHead {
  uint32_t count;
  uint32_t messagesMissing;  // the program's pointer to them was null
};

struct RdwrMessage {
  uint16_t address, flags, length;
  uint8_t first;  // the first byte of its buffer: a block read's count of extra bytes
  uint8_t padding;
};

// I2C_SMBUS, and back the data as the kernel leaves it.
struct SmbusCall {
  uint8_t readWrite, command;
  uint32_t size;
  uint8_t dataMissing;  // the program's pointer to its data was null
  uint8_t data[SmbusDataBytes];
};

inline bool SmbusSizeKnown(uint32_t size) {
  return size <= I2C_SMBUS_I2C_BLOCK_DATA;  // QUICK 0 to I2C_BLOCK_DATA 8, every one
}

// QUICK and a BYTE write carry their one bit or byte in the call itself.
inline bool SmbusUsesData(uint8_t readWrite, uint32_t size) {
  return size != I2C_SMBUS_QUICK && !(size == I2C_SMBUS_BYTE && readWrite == I2C_SMBUS_WRITE);
}

// The bytes of i2c_smbus_data that the kernel copies: a byte, a word, or the block.
inline size_t SmbusDataSize(uint32_t size) {
  if (size == I2C_SMBUS_BYTE_DATA || size == I2C_SMBUS_BYTE) return 1;
  if (size == I2C_SMBUS_WORD_DATA || size == I2C_SMBUS_PROC_CALL) return 2;
  return SmbusDataBytes;
}

inline bool SmbusCopiesIn(uint8_t readWrite, uint32_t size) {
  return size == I2C_SMBUS_PROC_CALL || size == I2C_SMBUS_BLOCK_PROC_CALL ||
         size == I2C_SMBUS_I2C_BLOCK_DATA || readWrite == I2C_SMBUS_WRITE;
}

// On success only.
inline bool SmbusCopiesOut(uint8_t readWrite, uint32_t size) {
  return size == I2C_SMBUS_PROC_CALL || size == I2C_SMBUS_BLOCK_PROC_CALL ||
         readWrite == I2C_SMBUS_READ;
}
