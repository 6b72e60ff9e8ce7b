// The bench's --now: a local date and time as a user writes it.
#pragma once

#include <optional>

#include "devices/local_time.hpp"

// A date and time written "YYYY-MM-DD HH:MM:SS", with its weekday worked out; nothing if it
// is no such date or time.
std::optional<LocalDateTime> ParseDateTime(const char* text);
