// The program's process spawner: posix_spawn with an argument vector (no PATH search, no shell),
// then pidfd_open for the started program; setpriority per thread to raise it. Holds no state; any thread may call it.
#pragma once

#include "platform/process_spawner.h"

namespace tolm::platform {

class PosixProcessSpawner final : public ProcessSpawner {
 public:
  Result<std::unique_ptr<Process>> spawn(const SpawnRequest& request) override;
  void raise_priority(int pid) override;
};

}  // namespace tolm::platform
