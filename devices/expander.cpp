#include "devices/devices.hpp"

void TestExpander(BusAddress) {}
