// A trace decoded two ways: by sigrok's I2C decoder, and by the bench's own line-level target.
#pragma once

#include <string>
#include <vector>

#include "tools/vcd.hpp"

// Whether sigrok-cli is installed; where CI runs, its absence is a failure.
bool HaveSigrok();

// sigrok-cli's I2C events in the trace at path, one an entry: "Start", "Address read: 20",
// "ACK", "Data write: 5A", "Stop", ... (without the marks of the direction bit itself).
std::vector<std::string> SigrokDecode(const std::string& path);

// Those events in the bench's notation, "S 41 A FF N P": Start S, Start repeat Sr, Stop P,
// ACK A, NACK N, an address in write form with its direction bit, a byte in hex.
std::string InBenchNotation(const std::vector<std::string>& events);

// What a line-level target sees when the trace's two lines are fed to it as a decoder samples
// them.
std::string TargetDecode(const Vcd& vcd, const std::string& scl, const std::string& sda);
