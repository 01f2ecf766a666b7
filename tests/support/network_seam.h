// The test programs' side of the connection seam (network/connection_seam.h). Every test program
// links this definition in place of the program's empty one. Until a test sets a seam, all
// connections go to a closed loopback port, so no test can reach the internet by accident.
#pragma once

#include "network/connection_seam.h"

namespace tolm::testing {

// Replaces the seam for every later transfer of the process. Any thread.
void set_connection_seam(network::ConnectionSeam seam);

// Back to the closed loopback port.
void reset_connection_seam();

}  // namespace tolm::testing
