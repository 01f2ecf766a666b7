#include "commands/context.h"

#include <utility>

#include "accounts/build_configuration.h"

namespace tolm::commands {

DispatchContext program_context(model::FolderVariables folders, std::shared_ptr<const Services> services) {
  return DispatchContext{
      .folders = std::move(folders),
      .total_memory = platform::total_physical_memory,
      .free_space = [](const std::filesystem::path& path) { return maintenance::free_disk_space(path); },
      .build_config = accounts::build_config,
      .launch_thread = launch_detached_thread,
      .services = std::move(services),
  };
}

}  // namespace tolm::commands
