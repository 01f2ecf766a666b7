// The launcher's entry point: the environment's folders and the desktop's keyring, then run.
#include <memory>

#include "lib/setup_app.h"
#include "lib/startup.h"
#include "platform/linux/secret_store.h"

int main() {
  tolm::lib::RunOptions options;
  options.setup = tolm::lib::program_setup(tolm::model::folder_variables_from_environment(),
                                           std::make_shared<tolm::platform::SecretServiceStore>());
  return tolm::lib::run(options);
}
