#include "lib/setup_hook.h"

namespace tolm::lib {

Result<SetupOutcome> interim_setup(AppContext& context) {
  TOLM_TRY(context.build_tray());
  auto router = std::make_shared<PendingRouter>();
  return SetupOutcome{router, router};
}

}  // namespace tolm::lib
