// What the dispatcher needs of the world besides Core: where the program's folders are, the
// machine's memory and free disk space, the build configuration, how job threads start, and the
// services of the other subsystems. The program builds one with program_context; tests replace
// single members with fakes. Every member may be called from any thread, concurrently.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands/operation_runner.h"
#include "commands/services.h"
#include "maintenance/maintenance.h"
#include "model/data_dir.h"
#include "platform/system_info.h"

namespace tolm::commands {

struct DispatchContext {
  // The environment as read at start: the local data folder that holds the relocation pointer
  // (the migration gate and migrateStorage resolve it again from these) and APPDATA.
  model::FolderVariables folders;
  platform::TotalMemoryProbe total_memory;
  maintenance::FreeSpaceProbe free_space;
  // The parsed build configuration, read anew at each use.
  std::function<nlohmann::json()> build_config;
  ThreadLauncher launch_thread;
  // Never null. Shared, so that a job that outlives its request keeps the services alive.
  std::shared_ptr<const Services> services;
};

// The real machine: sysinfo, the mounted file systems, the embedded build configuration and
// detached threads, with the given services.
DispatchContext program_context(model::FolderVariables folders, std::shared_ptr<const Services> services);

}  // namespace tolm::commands
