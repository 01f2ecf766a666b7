// The program's process spawner: posix_spawn with an argument vector (no PATH search, no shell),
// then pidfd_open for the started program; setpriority per thread to raise it; start times from
// /proc/<pid>/stat, and pidfd_open again for a program that outlived an earlier run. A program
// that inherits this process's environment gets it without the web engine's settings the shell
// made (engine_environment.h). Holds no state; any thread may call it.
#pragma once

#include "platform/process_spawner.h"

namespace tolm::platform {

class PosixProcessSpawner final : public ProcessSpawner {
 public:
  Result<std::unique_ptr<Process>> spawn(const SpawnRequest& request) override;
  void raise_priority(int pid) override;
  std::optional<uint64_t> start_time(int pid) const override;
  std::unique_ptr<Process> adopt(int pid, uint64_t start_time) override;
};

}  // namespace tolm::platform
