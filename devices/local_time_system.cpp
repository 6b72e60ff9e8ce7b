// The programs' local date and time: the system clock.
#include "devices/local_time.hpp"

LocalDateTime ReadLocalDateTime() { return SystemLocalDateTime(); }
