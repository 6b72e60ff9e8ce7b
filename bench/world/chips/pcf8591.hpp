// PCF8591 8-bit A/D and D/A converter, at 7-bit addresses 0x48 to 0x4F. The bench works in
// codes, not volts: AOUT is wired to AIN0, so converting AIN0 gives the D/A code, unless an
// input code is set for AIN0. AIN1 to AIN3 are not wired and convert as 0x00 (AGND), and
// so does AIN0 while the output is off.
#pragma once

#include <optional>

#include "bench/world/i2c_device.hpp"

class Pcf8591 : public I2cDevice {
 public:
  static constexpr uint8_t PowerOnResult = 0x80;

  Pcf8591(uint8_t address7, std::optional<uint8_t> ain0) : address7_(address7), ain0_(ain0) {}

  bool answersTo(uint8_t address7) const override { return address7 == address7_; }
  bool addressed(bool read) override;
  bool received(uint8_t byte) override;
  uint8_t nextByte() override;

  uint8_t control() const { return control_; }
  uint8_t dac() const { return dac_; }
  int channel() const { return channel_; }

 private:
  uint8_t input(int ain) const;
  uint8_t convert() const;
  int channels() const;

  uint8_t address7_;
  std::optional<uint8_t> ain0_;
  bool controlNext_ = false;  // the next byte written is the control byte
  uint8_t control_ = 0x00;
  uint8_t dac_ = 0x00;
  int channel_ = 0;
  uint8_t result_ = PowerOnResult;
};
