// iictest-data and iictest-ctrl: the build says where SDA is read back.
#include "driver/driver.hpp"

int main() { return RunTestProgram(IICTEST_SENSE_ON_DATA); }
