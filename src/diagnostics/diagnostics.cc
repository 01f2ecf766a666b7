#include "diagnostics/diagnostics.h"

#include "base/not_built.h"

namespace tolm::diagnostics {

Result<nlohmann::json> verify_app(const Diagnostics&) { return not_built(); }

}  // namespace tolm::diagnostics
