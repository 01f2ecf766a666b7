#include "updates/updates.h"

#include "platform/not_built.h"

namespace tolm::updates {

Result<nlohmann::json> check_update() { return not_built(); }
Result<nlohmann::json> install_update(model::Core&) { return not_built(); }

}  // namespace tolm::updates
