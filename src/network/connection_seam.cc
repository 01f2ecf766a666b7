#include "network/connection_seam.h"

namespace tolm::network {

// Weak, so that a test program's own definition takes its place at link time.
__attribute__((weak)) ConnectionSeam connection_seam() { return {}; }

}  // namespace tolm::network
