// The program's restart: a new process of this executable that waits for this one to end before
// it starts (and so before it claims the single-instance lock).
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/process_spawner.h"

namespace tolm::platform::desktop {

// The argument by which a successor learns whose end it waits for: "--restart-of" PID.
inline constexpr const char* kRestartOf = "--restart-of";

// The path of this process's executable (/proc/self/exe). An executable replaced while it runs
// (a self-update) is answered by its path, where the new file now is. Fails with the system's
// text.
Result<std::filesystem::path> own_executable();

// Starts the successor through `spawner`, in a session of its own, with this process's
// environment and the arguments kRestartOf and this process's id; this process must then end.
// The first form starts own_executable(), the second `executable`. Fails with the system's text.
Status start_successor(ProcessSpawner& spawner);
Status start_successor(ProcessSpawner& spawner, const std::filesystem::path& executable);

// First thing in a program's main: when the arguments are kRestartOf and the id of the process
// that started this one, blocks until that process has ended. Returns at once for any other
// arguments, or when that process is no longer this one's parent (it has ended already).
void wait_for_predecessor(int argc, const char* const* argv);

}  // namespace tolm::platform::desktop
