// The bench with the program linked in: a world whose port the program reaches through the
// port seam, and whose local time it reads through the local time seam.
#pragma once

#include "bench/world/world.hpp"

struct BenchConfig : WorldConfig {
  bool senseOnData = true;  // the build setting of the program linked in
};

class Bench : public World {
 public:
  explicit Bench(const BenchConfig& config) : World(config), senseOnData_(config.senseOnData) {}
  ~Bench();

  // Runs the program on this bench and returns its exit status.
  int run();

 private:
  bool senseOnData_;
};
