// What the program prints, piece by piece, for building the expected output of a whole run.
#pragma once

#include <cstdio>
#include <string>

inline std::string Hex(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

inline std::string Found(unsigned address) {
  return "IIC Device found at address " + Hex(address) + "\r\n";
}

inline std::string Unknown(unsigned address) {
  return "I don't know how to test device at address " + Hex(address) + "\r\n\r\n";
}

inline const std::string NoneFound =
    "No I\xFD"
    "C Devices found!\r\n\r\n";

// The expander test at address whose read returned port.
inline std::string ExpanderTest(unsigned address, unsigned port) {
  std::string text = "Testing PCF8574 8-bit I/O expander at " + Hex(address) +
                     "\r\n\r\nP4 (Pin 9) should be low\r\nP4 (Pin 9) should be High\r\n"
                     "Pull a pin low before continuing\r\n";
  for (int pin = 0; pin < 8; ++pin)
    if ((port & (1u << pin)) == 0) text += "You pulled P" + std::to_string(pin) + " Low\r\n";
  return text + "\r\n";
}

// The converter test at address whose reading printed volts.
inline std::string ConverterTest(unsigned address, const std::string& volts) {
  return "Testing PCF8591 8-bit A/D and D/A Converter at " + Hex(address) +
         "\r\n\r\nAout (Pin 15) should be 2.0 Volts\r\nAin0 (Pin 1) is " + volts + " Volts\r\n";
}

// The clock test at address, with its verdict and its date and time line.
inline std::string ClockTest(unsigned address, bool working, const std::string& line) {
  return "Testing PCF8583 Clock Calendar with 256 x 8-bit static RAM at " + Hex(address) +
         "\r\n\r\n" + (working ? "Clock is working" : "Clock appears to be inoperative") + "\r\n" +
         line + "\r\n";
}

// A run with a device at every address, each of whose tests read back these values.
inline std::string EveryAddressOutput(unsigned expanderPort, const std::string& volts,
                                      bool clockWorking, const std::string& clockLine) {
  std::string found, reports;
  for (unsigned address = 0; address < 256; address += 2) {
    found += Found(address);
    if (address >= 0x40 && address <= 0x4E)
      reports += ExpanderTest(address, expanderPort);
    else if (address >= 0x90 && address <= 0x9E)
      reports += ConverterTest(address, volts);
    else if (address == 0xA0 || address == 0xA2)
      reports += ClockTest(address, clockWorking, clockLine);
    else
      reports += Unknown(address);
  }
  return found + "\r\n" + reports;
}
