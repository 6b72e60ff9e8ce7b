// The local date and time that the program reads on the bench: --now, or the system's.
#pragma once

#include <optional>

#include "devices/local_time.hpp"

void SetBenchNow(std::optional<LocalDateTime> now);

// A date and time written "YYYY-MM-DD HH:MM:SS", with its weekday worked out; nothing if it
// is no such date or time.
std::optional<LocalDateTime> ParseDateTime(const char* text);
