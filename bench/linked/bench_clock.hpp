// The local date and time that the program linked into the bench reads: --now, or the
// system's.
#pragma once

#include <optional>

#include "bench/world/world.hpp"

void SetBenchNow(std::optional<CalendarTime> now);
