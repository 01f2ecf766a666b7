#include "diagnostics/diagnostics.h"

#include "base/not_built.h"

namespace tolm::diagnostics {

Result<nlohmann::json> build_report(const Diagnostics&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<std::filesystem::path> export_report(const Diagnostics&, model::Core&, const nlohmann::json&) {
  return not_built();
}
Result<nlohmann::json> load_known_issues(const Diagnostics&, model::Core&) { return not_built(); }
nlohmann::json match_known_issues(const nlohmann::json&, std::string_view) { return nullptr; }

}  // namespace tolm::diagnostics
