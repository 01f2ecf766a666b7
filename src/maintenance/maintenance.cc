#include "maintenance/maintenance.h"

namespace tolm::maintenance {
namespace {
constexpr const char* kNotYet = "This part of TOLM isn't available in this build yet.";
}

Result<uint64_t> clean_cache(model::Core&) { return fail(kNotYet); }
Result<nlohmann::json> storage_usage(const std::filesystem::path&) { return fail(kNotYet); }
Status migrate_storage(model::Core&, std::string_view, const std::filesystem::path&, const FreeSpaceProbe&) {
  return fail(kNotYet);
}
Status migrate_storage(model::Core& core, std::string_view destination, const std::filesystem::path& base_folder) {
  return migrate_storage(core, destination, base_folder, free_disk_space);
}
uint64_t free_disk_space(const std::filesystem::path&) { return 0; }

}  // namespace tolm::maintenance
