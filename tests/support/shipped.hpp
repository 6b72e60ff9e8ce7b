// Running the shipped programs on the bench with --program, as the tests of them do.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_process.hpp"

inline const std::vector<std::string> Now{"--now", "2008-02-29 23:59:58"};
// Enough lines of input for every prompt of the benches the tests run.
inline const std::string Enters(40, '\n');

// The build of that sense: "data" or "ctrl".
inline const char* Shipped(const std::string& sense) {
  return sense == "data" ? IICTEST_DATA : IICTEST_CTRL;
}

inline ProcessOptions WithInput(const std::string& input) {
  ProcessOptions options;
  options.input = input;
  return options;
}

// A count in the figures, "port writes: 11093" or "PPWDATA 5156"; 0 where there is none.
inline unsigned long long Figure(const std::string& figures, const std::string& name) {
  const size_t at = figures.find(name);
  if (at == std::string::npos) return 0;
  return std::stoull(figures.substr(figures.find_first_of("0123456789", at + name.size())));
}

// The lines that --stats adds under --program for a program that reached the port directly:
// every access the figures count, trapped, and no capability left by then.
inline std::string TrapLine(const std::string& figures) {
  return "trapped in/out instructions: " +
         std::to_string(Figure(figures, "port writes") + Figure(figures, "port reads")) +
         "\ncapabilities at the first port access: none\n";
}
