// A small reader of Value Change Dump files with one-bit signals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Vcd {
  struct Change {
    int signal;
    bool value;
  };
  struct Step {
    uint64_t time;
    std::vector<Change> changes;  // in file order
  };

  std::string timescale;
  std::vector<std::string> names;  // by signal index
  std::vector<Step> steps;         // in file order

  int signal(const std::string& name) const;  // -1 if absent
};

// Throws std::runtime_error on anything it does not understand.
Vcd ReadVcd(const std::string& path);
