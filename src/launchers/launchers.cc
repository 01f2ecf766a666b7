#include "launchers/launchers.h"

#include "base/not_built.h"

namespace tolm::launchers {

Result<nlohmann::json> discover_instances(const Launchers&, const std::optional<std::string>&) { return not_built(); }
std::optional<storage::DiscoveredInstance> read_launcher_instance(const std::filesystem::path&) { return std::nullopt; }
Result<std::string> migrate_instance(const Launchers&, model::Core&, std::string_view, bool, uint64_t) {
  return not_built();
}

}  // namespace tolm::launchers
