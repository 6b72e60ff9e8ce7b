#include "devices/devices.hpp"

void TestClock(BusAddress) {}
