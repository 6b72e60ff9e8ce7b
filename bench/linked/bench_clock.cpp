#include "bench/linked/bench_clock.hpp"

static std::optional<LocalDateTime> BenchNow;

void SetBenchNow(std::optional<LocalDateTime> now) { BenchNow = now; }

LocalDateTime ReadLocalDateTime() { return BenchNow ? *BenchNow : SystemLocalDateTime(); }
