// The test run: initialise the bus, scan all 128 addresses, test or report each device that
// answered, release the port.
#pragma once

// Runs the whole program once and returns its exit status, 0. SenseOnData is the build's
// choice of where SDA is read back.
int RunTestProgram(bool SenseOnData);
