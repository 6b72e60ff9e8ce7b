#include "devices/devices.hpp"

void TestConverter(BusAddress) {}
