#include "bus/printer_port/signalling.hpp"

#include "bus/printer_port/lines.hpp"

void StartCondition() {
  // From idle this changes nothing and gives the bus two waits of free time. After a failed
  // transfer (SCL low) it raises SCL and releases SDA, so the START below is a repeated one.
  Drive(SclHighSdaHigh);
  ShortWait();
  Drive(SclHighSdaHigh);
  ShortWait();
  Drive(SclHighSdaLow);  // SDA falls while SCL is high: START
}

void StopCondition() {
  Drive(SclHighSdaLow);
  ShortWait();
  Drive(SclHighSdaHigh);  // SDA rises while SCL is high: STOP, and the bus is idle
}

void SendBit(bool Bit) {
  const LineState& Low = Bit ? SclLowSdaHigh : SclLowSdaLow;
  const LineState& High = Bit ? SclHighSdaHigh : SclHighSdaLow;
  ShortWait();  // hold time before SCL falls
  Drive(Low);   // SDA takes the bit's level while SCL is low
  ShortWait();
  Drive(High);  // SCL rises: the target samples SDA now
  LongWait();
  Drive(Low);  // SCL low again, SDA still at the bit's level
}

int ReceiveBit() {
  Drive(SclLowSdaHigh);  // the master lets go of SDA
  ShortWait();
  Drive(SclHighSdaInput);  // SCL rises; the data lines turn to inputs so the target's level shows
  ShortWait();
  const int Bit = SenseSda();
  ShortWait();
  Drive(SclLowSdaHigh);
  ShortWait();
  Drive(SclLowSdaLowControlOnly);
  return Bit;
}

int SendAddress(BusAddress Address, int Direction) {
  for (int I = 0; I < 7; ++I) SendBit((Address & (0x80 >> I)) != 0);
  SendBit(Direction != 0);
  return ReceiveBit();
}

uint8_t ReceiveByte(bool Last) {
  uint8_t Value = 0;
  for (int I = 0; I < 8; ++I)
    if (ReceiveBit() == 1) Value = static_cast<uint8_t>(Value | (0x80 >> I));
  SendBit(Last);  // the master acknowledges every byte but the last
  return Value;
}

bool SendMessage(BusAddress Address, const BusMessage& Message, bool WithStart, bool WithStop) {
  if (WithStart) StartCondition();
  if (SendAddress(Address, 0) == 1) return true;
  for (int N = 0; N < Message.Length; ++N) {
    for (int I = 0; I < 8; ++I) SendBit((Message.Bytes[N] & (0x80 >> I)) != 0);
    if (ReceiveBit() == 1) return true;  // not acknowledged: no STOP, the rest stays unsent
  }
  if (WithStop) StopCondition();
  return false;
}

bool BusWrite(BusAddress Address, const BusMessage& Message) {
  return SendMessage(Address, Message, true, true);
}

bool BusRead(BusAddress Address, BusMessage& Message, int16_t Count) {
  // A message holds 255 bytes at most: a count outside 0..255 is refused before the bus is
  // touched, as a failure that leaves the message as it was.
  if (Count < 0 || Count > 255) return true;
  StartCondition();
  if (SendAddress(Address, 1) == 1) return true;  // the message keeps what it held
  Message.Length = static_cast<uint8_t>(Count);
  for (int I = 1; I <= Count; ++I) Message.Bytes[I - 1] = ReceiveByte(I == Count);
  StopCondition();
  return false;
}
