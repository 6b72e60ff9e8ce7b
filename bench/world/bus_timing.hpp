// The bus's timing as the lines move, against the standard-mode limits of the I2C-bus
// standard (the three chips are 100 kHz parts): the fastest clock, and for each timing
// parameter the shortest value that the run showed.
#pragma once

#include <cstdint>
#include <string>

class BusTiming {
 public:
  // Each change of one line, at the time of the port access that made it.
  void lines(bool scl, bool sda, uint64_t ns);

  // A line a figure: "tLOW: 2.000 us, standard mode at least 4.700 us: too short".
  std::string figures() const;

 private:
  struct Shortest {
    uint64_t ns = UINT64_MAX;
    void see(uint64_t value) { ns = value < ns ? value : ns; }  // UINT64_MAX: nothing seen
    bool seen() const { return ns != UINT64_MAX; }
  };

  void sclRose(uint64_t ns);
  void sclFell(uint64_t ns);
  void condition(bool start, uint64_t ns);

  Shortest period_, low_, high_, dataSetup_, dataHold_, startHold_, repeatedStartSetup_, stopSetup_,
      busFree_;
  bool scl_ = true, sda_ = true;
  bool busy_ = false;  // between a START and its STOP
  bool risen_ = false, fallen_ = false, stopped_ = false;
  bool pulsedInTransfer_ = false;  // a clock pulse since the START
  bool conditionWhileHigh_ = false;
  bool dataMovedWhileLow_ = false;
  bool holdingStart_ = false;  // a START waits for SCL to fall
  uint64_t rose_ = 0, fell_ = 0, dataMoved_ = 0, started_ = 0, stoppedAt_ = 0;
  uint64_t pulseRose_ = 0;                 // the rise of the last clock pulse
  uint64_t setupBeforeRise_ = UINT64_MAX;  // from the last data move to the last rise
};
