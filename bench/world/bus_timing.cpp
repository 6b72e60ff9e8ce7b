#include "bench/world/bus_timing.hpp"

#include <cstdio>

void BusTiming::lines(bool scl, bool sda, uint64_t ns) {
  if (scl != scl_) {
    scl_ = scl;
    if (scl)
      sclRose(ns);
    else
      sclFell(ns);
  } else if (sda != sda_) {
    sda_ = sda;
    if (scl) {
      condition(!sda, ns);  // SDA moving while SCL is high: a START or a STOP
    } else {
      // Data move while SCL is low: the hold runs from the fall to the first move, the setup
      // from the last move to the rise.
      if (!dataMovedWhileLow_ && fallen_) dataHold_.see(ns - fell_);
      dataMovedWhileLow_ = true;
      dataMoved_ = ns;
    }
  }
}

void BusTiming::sclRose(uint64_t ns) {
  if (fallen_) low_.see(ns - fell_);
  setupBeforeRise_ = dataMovedWhileLow_ ? ns - dataMoved_ : UINT64_MAX;
  risen_ = true;
  rose_ = ns;
  conditionWhileHigh_ = false;
}

void BusTiming::sclFell(uint64_t ns) {
  // A high time with a START or a STOP in it is no clock pulse: its rise had no data to set
  // up, and it starts no clock period.
  if (risen_ && !conditionWhileHigh_) {
    high_.see(ns - rose_);
    dataSetup_.see(setupBeforeRise_);
    if (busy_ && pulsedInTransfer_) period_.see(rose_ - pulseRose_);
    pulsedInTransfer_ = busy_;
    pulseRose_ = rose_;
  }
  if (holdingStart_) startHold_.see(ns - started_);
  holdingStart_ = false;
  fallen_ = true;
  fell_ = ns;
  dataMovedWhileLow_ = false;
}

void BusTiming::condition(bool start, uint64_t ns) {
  conditionWhileHigh_ = true;
  if (start) {
    if (busy_ && risen_)
      repeatedStartSetup_.see(ns - rose_);
    else if (stopped_)
      busFree_.see(ns - stoppedAt_);
    busy_ = true;
    pulsedInTransfer_ = false;
    holdingStart_ = true;
    started_ = ns;
  } else {
    if (risen_) stopSetup_.see(ns - rose_);
    busy_ = false;
    stopped_ = true;
    stoppedAt_ = ns;
  }
}

namespace {

// name: the shortest time, and the least the standard allows.
std::string Line(const char* name, uint64_t ns, bool seen, uint64_t leastNs) {
  char text[128];
  if (!seen)
    std::snprintf(text, sizeof text, "%s: none, standard mode at least %.3f us\n", name,
                  leastNs / 1e3);
  else
    std::snprintf(text, sizeof text, "%s: %.3f us, standard mode at least %.3f us%s\n", name,
                  ns / 1e3, leastNs / 1e3, ns < leastNs ? ": too short" : "");
  return text;
}

}  // namespace

std::string BusTiming::figures() const {
  // The standard-mode limits, from the I2C-bus standard's table of timing.
  constexpr uint64_t ShortestPeriodNs = 10'000;  // fSCL at most 100 kHz
  char clock[128];
  if (period_.seen())
    std::snprintf(
        clock, sizeof clock, "fSCL: %.3f kHz (period %.3f us), standard mode at most 100 kHz%s\n",
        1e6 / period_.ns, period_.ns / 1e3, period_.ns < ShortestPeriodNs ? ": too fast" : "");
  else
    std::snprintf(clock, sizeof clock, "fSCL: none, standard mode at most 100 kHz\n");
  return clock + Line("tLOW", low_.ns, low_.seen(), 4'700) +
         Line("tHIGH", high_.ns, high_.seen(), 4'000) +
         Line("tSU;DAT", dataSetup_.ns, dataSetup_.seen(), 250) +
         Line("tHD;DAT", dataHold_.ns, dataHold_.seen(), 0) +
         Line("tHD;STA", startHold_.ns, startHold_.seen(), 4'000) +
         Line("tSU;STA", repeatedStartSetup_.ns, repeatedStartSetup_.seen(), 4'700) +
         Line("tSU;STO", stopSetup_.ns, stopSetup_.seen(), 4'000) +
         Line("tBUF", busFree_.ns, busFree_.seen(), 4'700);
}
