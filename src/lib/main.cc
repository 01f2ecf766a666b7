// The launcher's entry point: after the predecessor of a restart has ended, the environment's
// folders, the desktop's keyring, the system's clock and its file system, then run.
#include <memory>

#include "lib/setup_app.h"
#include "lib/startup.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/restart.h"
#include "platform/linux/secret_store.h"
#include "platform/linux/system_clock.h"

int main(int argc, char** argv) {
  // A restart's successor starts once the program it replaces has ended.
  tolm::platform::desktop::wait_for_predecessor(argc, argv);
  tolm::lib::RunOptions options;
  options.setup = tolm::lib::program_setup(
      tolm::model::folder_variables_from_environment(), std::make_shared<tolm::platform::SecretServiceStore>(),
      std::make_shared<tolm::platform::SystemClock>(), std::make_shared<tolm::platform::LinuxFileSystem>());
  return tolm::lib::run(options);
}
