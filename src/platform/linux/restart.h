// The program's restart: a new process of this executable that waits for this one to end before
// it starts (and so before it claims the single-instance lock).
#pragma once

#include "platform/result.h"

namespace tolm::platform::desktop {

// Starts the successor; this process must then end. The successor waits on a pipe whose writing
// end only this process holds, so it goes on once this process has exited, whatever way it ends.
// It gets the same environment and no arguments. Fails with the system's text.
Status start_successor();

}  // namespace tolm::platform::desktop
