// Stamps every START on a bench's bus with how far the console had got, and with what a chip
// held then: for checking the order of prompts, Enter and transfers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bench/linked/bench.hpp"
#include "support/console_capture.hpp"

struct StartStamp {
  size_t written, consumed;  // console bytes written and read before this START
  uint8_t chip;              // what the snapshot gave
};

class StartStamps {
 public:
  // Keeps only the STARTs once the console has written from bytes (the scan's report, say).
  StartStamps(Bench& bench, const ConsoleCapture& console, size_t from,
              std::function<uint8_t()> snapshot) {
    bench.bus().watch([this, &console, from, snapshot](bool scl, bool sda) {
      if (scl_ && scl && sda_ && !sda && console.written() >= from)
        stamps.push_back({console.written(), console.consumed(), snapshot()});
      scl_ = scl;
      sda_ = sda;
    });
  }
  StartStamps(const StartStamps&) = delete;
  StartStamps& operator=(const StartStamps&) = delete;

  std::vector<StartStamp> stamps;

 private:
  bool scl_ = true, sda_ = true;
};
