#include "commands/context.h"

#include <utility>

#include "accounts/build_configuration.h"
#include "platform/sleeper.h"

namespace tolm::commands {
namespace {

// The client keeps a reference to its sleeper, so the two live and die together.
struct ClientWithSleeper {
  platform::ThreadSleeper sleeper;
  network::SharedClient client{sleeper};
};

}  // namespace

std::shared_ptr<network::SharedClient> new_shared_client() {
  auto holder = std::make_shared<ClientWithSleeper>();
  return std::shared_ptr<network::SharedClient>(holder, &holder->client);
}

DispatchContext program_context(model::FolderVariables folders,
                                std::shared_ptr<platform::CredentialStore> credentials) {
  return DispatchContext{
      .folders = std::move(folders),
      .total_memory = platform::total_physical_memory,
      .free_space = [](const std::filesystem::path& path) { return maintenance::free_disk_space(path); },
      .build_config = accounts::build_config,
      .launch_thread = launch_detached_thread,
      .credentials = std::move(credentials),
  };
}

}  // namespace tolm::commands
