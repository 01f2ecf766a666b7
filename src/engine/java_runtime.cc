#include "engine/java_runtime.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "catalog/json_members.h"
#include "network/fetch.h"

namespace tolm::engine {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// The first release's package when it names its archive and checksum as text.
const json* usable_package(const json& answer) {
  if (!answer.is_array() || answer.empty()) return nullptr;
  const json* binary = catalog::member(answer.front(), "binary");
  const json* package = binary == nullptr ? nullptr : catalog::member(*binary, "package");
  if (package == nullptr || !package->is_object()) return nullptr;
  if (catalog::text_member(*package, "link") == nullptr || catalog::text_member(*package, "checksum") == nullptr) {
    return nullptr;
  }
  return package;
}

// Depth first in listing order; entries whose kind or listing cannot be read are passed over.
std::optional<fs::path> find_java_below(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return std::nullopt;
    const fs::path& path = entries->path();
    const fs::file_status status = entries->symlink_status(error);
    if (error) continue;
    if (fs::is_regular_file(status) && path.filename() == "java" && folder.filename() == "bin") return path;
    if (fs::is_directory(status)) {
      if (std::optional<fs::path> found = find_java_below(path)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

fs::path runtime_folder(uint64_t major) { return fs::path("cache/runtimes") / ("java-" + std::to_string(major)); }

Result<json> find_adoptium_runtime(network::SharedClient& http, uint64_t major) {
  std::string last_message;
  for (const std::string_view image : {"jre", "jdk"}) {
    const std::string url = std::string(kAdoptiumAssetsBase) + std::to_string(major) +
                            "/hotspot?architecture=x64&image_type=" + std::string(image) + "&os=linux&vendor=eclipse";
    TOLM_ASSIGN_OR_RETURN(const json answer, network::fetch_json(http, url, std::nullopt, {}));
    if (const json* package = usable_package(answer)) return *package;
    last_message =
        "Eclipse Temurin publishes no Java " + std::to_string(major) + " " + std::string(image) + " for Linux x64.";
  }
  return fail(last_message);
}

std::optional<fs::path> find_verified_runtime(const fs::path& data_dir, uint64_t major) {
  const fs::path extracted = data_dir / runtime_folder(major) / "extracted";
  std::error_code error;
  if (!fs::exists(fs::symlink_status(extracted / kVerifiedMarker, error))) return std::nullopt;
  return find_java_below(extracted);
}

}  // namespace tolm::engine
