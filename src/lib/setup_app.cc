#include "lib/setup_app.h"

#include <utility>

#include "commands/context.h"
#include "lib/core_router.h"
#include "lib/setup_core.h"

namespace tolm::lib {

SetupHook program_setup(model::FolderVariables folders, std::shared_ptr<platform::CredentialStore> credentials) {
  return [folders = std::move(folders),
          credentials = std::move(credentials)](AppContext& context) -> Result<SetupOutcome> {
    TOLM_ASSIGN_OR_RETURN(StartedCore started, setup_core(folders, context.shell));
    SetupOutcome outcome{
        .core = started.core,
        .router = std::make_shared<CoreRouter>(started.core, commands::program_context(folders, credentials)),
        .activity = std::make_shared<CoreActivity>(started.core),
    };
    TOLM_TRY(context.build_tray());
    return outcome;
  };
}

}  // namespace tolm::lib
