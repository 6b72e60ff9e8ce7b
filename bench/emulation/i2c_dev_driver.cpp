/*
 * Answers a program's calls on an I2C device file, as the kernel's i2c-dev driver would, from the
 * simulated bus. Each file has a Client with its address and flags, which ioctl sets and later
 * calls use. Plain transfers come through read, write and rdwr, SMBus commands through smbus and
 * smbusTransfer; both become lists of I2cMessage that reach the adapter through transfer. A
 * negative result is an errno, and in ioctl the data vector carries the request in and the reply
 * out.
 */
#include "bench/emulation/i2c_dev_driver.hpp"

#include <linux/i2c-dev.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "bench/emulation/i2c_dev_calls.hpp"

namespace {

struct Request {
  unsigned number;
  const char* name;
};

// In the order the figures list them, with read and write after.
constexpr Request Requests[] = {
    {I2C_RETRIES, "I2C_RETRIES"}, {I2C_TIMEOUT, "I2C_TIMEOUT"},
    {I2C_SLAVE, "I2C_SLAVE"},     {I2C_TENBIT, "I2C_TENBIT"},
    {I2C_FUNCS, "I2C_FUNCS"},     {I2C_SLAVE_FORCE, "I2C_SLAVE_FORCE"},
    {I2C_RDWR, "I2C_RDWR"},       {I2C_PEC, "I2C_PEC"},
    {I2C_SMBUS, "I2C_SMBUS"},
};

const char* NameOf(unsigned request) {
  for (const Request& r : Requests)
    if (r.number == request) return r.name;
  return "unknown";
}

// The SMBus packet error code: a CRC-8 with the polynomial x^8 + x^2 + x + 1, over the address
// byte of each message as sent and then its bytes.
uint8_t Pec(uint8_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint16_t data = static_cast<uint16_t>((crc ^ bytes[i]) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // The constant is 0x8380: its top bit cancels the one just tested, and after the shift 0x07,
      // the polynomial's low part, is left in the high byte. With crc 0 the byte 0x01 reaches
      // 0x8000 after seven shifts, and the eighth step leaves 0x0700, a crc of 0x07.
      if ((data & 0x8000) != 0) data = data ^ (0x1070U << 3);
      data = static_cast<uint16_t>(data << 1);
    }
    crc = static_cast<uint8_t>(data >> 8);
  }
  return crc;
}

uint8_t MessagePec(uint8_t crc, const I2cMessage& message, size_t count) {
  // The read flag is the lowest bit, as on the wire: a read from 0x50 counts as 0xA1.
  const uint8_t address = static_cast<uint8_t>(message.address << 1 | (message.flags & I2C_M_RD));
  crc = Pec(crc, &address, 1);
  return Pec(crc, message.bytes.data(), count);
}

// Copies the next structure out of the flat bytes and moves at past it. Where too few bytes are
// left the value stays all zero and at still advances, so a request cut short before its RdwrHead
// is refused for its count of 0.
template <typename T>
T Take(const std::vector<uint8_t>& data, size_t& at) {
  T value{};
  if (at + sizeof value <= data.size()) std::memcpy(&value, data.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

void I2cDevDriver::opened(uint64_t file) { clients_[file] = Client{}; }

int64_t I2cDevDriver::ioctl(uint64_t file, unsigned request, uint64_t argument,
                            std::vector<uint8_t>& data) {
  ++calls_[NameOf(request)];
  Client& client = clients_[file];
  switch (request) {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: return setAddress(client, argument, request == I2C_SLAVE_FORCE);
    // setAddress tests this flag, so a ten-bit address such as 0x150 is refused until I2C_TENBIT
    // has been set on the same file.
    case I2C_TENBIT:
      client.flags = argument != 0 ? client.flags | I2C_M_TEN : client.flags & ~I2C_M_TEN;
      return 0;
    case I2C_PEC:
      client.flags = argument != 0 ? client.flags | ClientPec : client.flags & ~ClientPec;
      return 0;
    case I2C_FUNCS: {
      const unsigned long functionality = smbusOnly_ ? SmbusFunctionality : Functionality;
      data.assign(sizeof functionality, 0);
      std::memcpy(data.data(), &functionality, sizeof functionality);
      return 0;
    }
    case I2C_RDWR: return smbusOnly_ ? -EOPNOTSUPP : rdwr(data);
    case I2C_SMBUS: return smbus(client, data);
    case I2C_RETRIES:
      // The adapter keeps the number as an int, so a larger one must be refused before the cast.
      if (argument > INT_MAX) return -EINVAL;
      world_.adapter().retries = static_cast<int>(argument);
      return 0;
    case I2C_TIMEOUT:
      // Kept by the kernel for retries after lost arbitration, which a single master never
      // sees; the algorithm's wait for SCL is its own.
      return argument > INT_MAX / 10 ? -EINVAL : 0;
    default: return -ENOTTY;
  }
}

// A kernel driver bound to the address makes it busy, but not for FORCE.
int64_t I2cDevDriver::setAddress(Client& client, uint64_t address, bool force) {
  if (address > 0x3FF || ((client.flags & I2C_M_TEN) == 0 && address > 0x7F)) return -EINVAL;
  // The limit of 0x7F comes before the cast to eight bits, which would otherwise turn the ten-bit
  // address 0x150 into 0x50 and find the wrong device.
  if (!force && address <= 0x7F && world_.bound(static_cast<uint8_t>(address)) != nullptr)
    return -EBUSY;
  client.address = static_cast<uint16_t>(address);
  return 0;
}

// All transfers pass here, so the timeout fault applies to each of them and leaves the adapter
// untouched. Callers take a result of zero or more as the number of messages done.
int I2cDevDriver::transfer(std::vector<I2cMessage>& messages) {
  return timesOut_ ? -ETIMEDOUT : world_.adapter().transfer(messages);
}

int64_t I2cDevDriver::rdwr(std::vector<uint8_t>& data) {
  size_t at = 0;
  const auto head = Take<RdwrHead>(data, at);
  // The count is bounded before it sizes the vectors below.
  if (head.messagesMissing != 0 || head.count == 0 || head.count > MostMessages) return -EINVAL;
  std::vector<I2cMessage> messages(head.count);
  std::vector<uint8_t> firsts(head.count);
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto wire = Take<RdwrMessage>(data, at);
    if (wire.length > LongestMessage) return -EINVAL;
    messages[i] = {wire.address, wire.flags, std::vector<uint8_t>(wire.length)};
    firsts[i] = wire.first;
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    I2cMessage& message = messages[i];
    if ((message.flags & I2C_M_RD) == 0) {
      // The bytes to write follow all the message headers, so at runs on from one written message
      // to the next and must not pass the end of data.
      if (at + message.bytes.size() > data.size()) return -EINVAL;
      std::memcpy(message.bytes.data(), data.data() + at, message.bytes.size());
      at += message.bytes.size();
    } else if ((message.flags & I2C_M_RECV_LEN) != 0) {
      // The buffer must hold the extra bytes its first byte counts, and a whole block.
      if (message.bytes.empty() || firsts[i] < 1 ||
          message.bytes.size() < size_t{firsts[i]} + I2C_SMBUS_BLOCK_MAX)
        return -EINVAL;
      // Cut to the bytes counted beforehand, because the adapter adds the block's own. With a
      // first byte of 1, a buffer of 33 bytes is the shortest accepted, and the message starts
      // with one byte.
      message.bytes.assign(firsts[i], 0);
    }
  }
  const int result = transfer(messages);
  // Cleared before the result is looked at, so a failed transfer sends back none of the request.
  data.clear();
  if (result < 0) return result;
  for (const I2cMessage& message : messages) {
    if ((message.flags & I2C_M_RD) == 0) continue;
    // Taken after the transfer, since a block read may have changed the size.
    const auto length = static_cast<uint16_t>(message.bytes.size());
    data.insert(data.end(), reinterpret_cast<const uint8_t*>(&length),
                reinterpret_cast<const uint8_t*>(&length) + sizeof length);
    data.insert(data.end(), message.bytes.begin(), message.bytes.end());
  }
  return result;
}

int64_t I2cDevDriver::smbus(const Client& client, std::vector<uint8_t>& data) {
  size_t at = 0;
  SmbusCall call = Take<SmbusCall>(data, at);
  data.clear();
  if (!SmbusSizeKnown(call.size)) return -EINVAL;
  if (call.readWrite != I2C_SMBUS_READ && call.readWrite != I2C_SMBUS_WRITE) return -EINVAL;
  if (!SmbusUsesData(call.readWrite, call.size))
    return smbusTransfer(client, call.readWrite, call.command, call.size, nullptr);
  if (call.dataMissing != 0) return -EINVAL;
  // block points into the local call, so what smbusTransfer stores there is what goes back below.
  uint8_t* block = call.data;
  uint32_t size = call.size;
  if (size == I2C_SMBUS_I2C_BLOCK_BROKEN) {
    // The old form of an I2C block command, still taken as the new one.
    size = I2C_SMBUS_I2C_BLOCK_DATA;
    // The old read form gives no count of its own, so a whole block of 32 bytes is read.
    if (call.readWrite == I2C_SMBUS_READ) block[0] = I2C_SMBUS_BLOCK_MAX;
  }
  const int64_t result = smbusTransfer(client, call.readWrite, call.command, size, block);
  if (result == 0) data.assign(call.data, call.data + SmbusDataBytes);
  return result;
}

// The I²C core's emulation of an SMBus command: one write message, or a write and a read
// joined by a repeated START; PEC added to a write and checked on a read.
int64_t I2cDevDriver::smbusTransfer(const Client& client, uint8_t readWrite, uint8_t command,
                                    uint32_t size, uint8_t* data) {
  // The caller's count must be 1 to 32 before it is used as a length below. A block read is left
  // out, as its count comes from the device.
  if (data != nullptr &&
      (size == I2C_SMBUS_I2C_BLOCK_DATA || size == I2C_SMBUS_BLOCK_PROC_CALL ||
       (size == I2C_SMBUS_BLOCK_DATA && readWrite == I2C_SMBUS_WRITE)) &&
      (data[0] == 0 || data[0] > I2C_SMBUS_BLOCK_MAX))
    return -EINVAL;
  const uint16_t flags = client.flags & (I2C_M_TEN | ClientPec);
  const uint16_t messageFlags = flags & I2C_M_TEN;
  std::vector<I2cMessage> messages = {
      {client.address, messageFlags, {command}},
      {client.address, static_cast<uint16_t>(messageFlags | I2C_M_RD), {}}};
  size_t count = readWrite == I2C_SMBUS_READ ? 2 : 1;
  I2cMessage& first = messages[0];
  I2cMessage& second = messages[1];
  switch (size) {
    case I2C_SMBUS_QUICK:
      first.bytes.clear();  // the direction bit is the data
      if (readWrite == I2C_SMBUS_READ) first.flags |= I2C_M_RD;
      count = 1;
      break;
    // For a write the command byte, already in the first message, is itself the data.
    case I2C_SMBUS_BYTE:
      if (readWrite == I2C_SMBUS_READ) {  // a read alone
        first.flags |= I2C_M_RD;
        count = 1;
      }
      break;
    case I2C_SMBUS_BYTE_DATA:
      if (readWrite == I2C_SMBUS_READ)
        second.bytes.resize(1);
      else
        first.bytes.push_back(data[0]);
      break;
    case I2C_SMBUS_WORD_DATA:
      if (readWrite == I2C_SMBUS_READ)
        second.bytes.resize(2);
      else
        first.bytes.insert(first.bytes.end(), {data[0], data[1]});
      break;
    case I2C_SMBUS_PROC_CALL:
      // A process call returns data whatever direction the caller gave, so the copy at the end
      // must see a read.
      readWrite = I2C_SMBUS_READ;
      count = 2;
      first.bytes.insert(first.bytes.end(), {data[0], data[1]});
      second.bytes.resize(2);
      break;
    case I2C_SMBUS_BLOCK_DATA:
      if (readWrite == I2C_SMBUS_READ) {
        second.flags |= I2C_M_RECV_LEN;
        second.bytes.resize(1);  // the bus driver adds the block's length
      } else {
        // The count byte is sent too: for a count of 3 the message is the command, 3 and three
        // data bytes.
        first.bytes.insert(first.bytes.end(), data, data + data[0] + 1);
      }
      break;
    case I2C_SMBUS_BLOCK_PROC_CALL:
      readWrite = I2C_SMBUS_READ;
      count = 2;
      first.bytes.insert(first.bytes.end(), data, data + data[0] + 1);
      second.flags |= I2C_M_RECV_LEN;
      second.bytes.resize(1);
      break;
    // Unlike a block command, this one keeps its count off the bus: for a count of 3 a write sends
    // the command and three data bytes.
    case I2C_SMBUS_I2C_BLOCK_DATA:
      if (readWrite == I2C_SMBUS_READ)
        second.bytes.resize(data[0]);
      else
        first.bytes.insert(first.bytes.end(), data + 1, data + 1 + data[0]);
      break;
    default: return -EOPNOTSUPP;
  }
  // Shrinking leaves first valid, but second may be used below only where count is 2.
  messages.resize(count);
  const bool wantsPec =
      (flags & ClientPec) != 0 && size != I2C_SMBUS_QUICK && size != I2C_SMBUS_I2C_BLOCK_DATA;
  uint8_t partialPec = 0;
  if (wantsPec) {
    // A lone write carries its PEC as its last byte. Before a read the write's code is kept in
    // partialPec instead, because the device's PEC at the end of the read covers both messages.
    if ((first.flags & I2C_M_RD) == 0) {
      if (count == 1)
        first.bytes.push_back(MessagePec(0, first, first.bytes.size()));
      else
        partialPec = MessagePec(0, first, first.bytes.size());
    }
    if ((messages.back().flags & I2C_M_RD) != 0)
      messages.back().bytes.push_back(0);  // room for the PEC
  }
  const int status = transfer(messages);
  if (status < 0) return status;
  // Fewer messages done than asked for is a failure, though the adapter gave no error.
  if (status != static_cast<int>(count)) return -EIO;
  I2cMessage& last = messages.back();
  if (wantsPec && (last.flags & I2C_M_RD) != 0) {
    const uint8_t received = last.bytes.back();
    // The PEC is taken off before the check, so the code is worked out over the data alone and the
    // copy below sees no extra byte.
    last.bytes.pop_back();
    if (received != MessagePec(partialPec, last, last.bytes.size())) return -EBADMSG;
  }
  if (readWrite != I2C_SMBUS_READ) return 0;
  // A QUICK read also comes here, with data null, and must fall through to the default.
  switch (size) {
    case I2C_SMBUS_BYTE: data[0] = first.bytes[0]; break;
    case I2C_SMBUS_BYTE_DATA: data[0] = second.bytes[0]; break;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL:
      data[0] = second.bytes[0];
      data[1] = second.bytes[1];
      break;
    case I2C_SMBUS_I2C_BLOCK_DATA: std::memcpy(data + 1, second.bytes.data(), data[0]); break;
    case I2C_SMBUS_BLOCK_DATA:
    case I2C_SMBUS_BLOCK_PROC_CALL:
      // This count comes from the device; above 32 the copy would run past the caller's block.
      if (second.bytes[0] > I2C_SMBUS_BLOCK_MAX) return -EPROTO;
      std::memcpy(data, second.bytes.data(), size_t{second.bytes[0]} + 1);
      break;
    default: break;
  }
  return 0;
}

int64_t I2cDevDriver::read(uint64_t file, size_t count, std::vector<uint8_t>& bytes) {
  ++calls_["read"];
  if (smbusOnly_) return -EOPNOTSUPP;
  const Client& client = clients_[file];
  // The shortened count is also what is returned: a request for 10000 bytes reads 8192 and says
  // so.
  if (count > LongestMessage) count = LongestMessage;
  std::vector<I2cMessage> messages = {{client.address,
                                       static_cast<uint16_t>((client.flags & I2C_M_TEN) | I2C_M_RD),
                                       std::vector<uint8_t>(count)}};
  const int result = transfer(messages);
  // One message was sent, so 1 is the only success; a 0 becomes EIO, not an empty read.
  if (result != 1) return result < 0 ? result : -EIO;
  bytes = messages[0].bytes;
  return static_cast<int64_t>(count);
}

int64_t I2cDevDriver::write(uint64_t file, const uint8_t* bytes, size_t count) {
  // Counted before the test for an SMBus-only adapter, so refused calls appear in the figures too.
  ++calls_["write"];
  if (smbusOnly_) return -EOPNOTSUPP;
  const Client& client = clients_[file];
  if (count > LongestMessage) count = LongestMessage;
  std::vector<I2cMessage> messages = {{client.address,
                                       static_cast<uint16_t>(client.flags & I2C_M_TEN),
                                       std::vector<uint8_t>(bytes, bytes + count)}};
  const int result = transfer(messages);
  if (result != 1) return result < 0 ? result : -EIO;
  return static_cast<int64_t>(count);
}

std::string I2cDevDriver::figures() const {
  std::string text = "i2c-dev calls:";
  bool first = true;
  // Leaves out calls that were not made, and first picks the separator: one I2C_SLAVE and two
  // reads give "i2c-dev calls: I2C_SLAVE 1, read 2".
  auto add = [&](const char* name) {
    const auto count = calls_.find(name);
    if (count == calls_.end()) return;
    text += (first ? " " : ", ") + std::string(name) + " " + std::to_string(count->second);
    first = false;
  };
  for (const Request& r : Requests) add(r.name);
  for (const char* name : {"read", "write", "unknown"}) add(name);
  return text + "\n";
}
