// A port that records every access and answers reads with scripted SDA levels, for checking
// the exact register values the bus writes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "bench/linked/port_seam.hpp"

class RecordingPort : public PortDevice {
 public:
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
  };

  RecordingPort();
  ~RecordingPort() override;

  void claim(uint16_t dataPort) override { claimed.push_back(dataPort); }
  void out(uint16_t port, uint8_t value) override { accesses.push_back({true, port, value}); }
  uint8_t in(uint16_t port) override;

  // The accesses relative to the port at base: "cD0 dFF c? d?" (c control, d data, ? a read).
  std::string trace(uint16_t base = 0x378) const;

  std::vector<Access> accesses;
  std::vector<uint16_t> claimed;
  // Levels of SDA that reads give in turn, 1 high and 0 low; high once they run out.
  std::deque<int> sdaLevels;
};
