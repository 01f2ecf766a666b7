#include "engine/java_runtime.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "catalog/json_members.h"
#include "engine/folder_swap.h"
#include "model/progress.h"
#include "network/download.h"
#include "network/fetch.h"
#include "storage/archive.h"
#include "storage/atomic_file.h"

namespace tolm::engine {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// The first release's package when it names its archive and checksum as text.
const json* usable_package(const json& answer) {
  if (!answer.is_array() || answer.empty()) return nullptr;
  const json* binary = json_member(answer.front(), "binary");
  const json* package = binary == nullptr ? nullptr : json_member(*binary, "package");
  if (package == nullptr || !package->is_object()) return nullptr;
  if (json_text_member(*package, "link") == nullptr || json_text_member(*package, "checksum") == nullptr) {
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

std::optional<fs::path> find_system_java(const std::optional<std::string>& java_home,
                                         const std::optional<std::string>& path) {
  const auto examinable = [](const fs::path& candidate) {
    std::error_code error;
    return fs::exists(fs::symlink_status(candidate, error));
  };
  if (java_home) {
    const fs::path candidate = fs::path(*java_home) / "bin" / "java";
    if (examinable(candidate)) return candidate;
  }
  if (!path) return std::nullopt;
  for (size_t start = 0; start <= path->size();) {
    const size_t colon = std::min(path->find(':', start), path->size());
    const std::string entry = path->substr(start, colon - start);
    start = colon + 1;
    if (entry.empty()) continue;  // the current folder: never a place to pick a Java from
    const fs::path candidate = fs::path(entry) / "java";
    if (examinable(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_system_java() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  };
  return find_system_java(variable("JAVA_HOME"), variable("PATH"));
}

void report_runtime_download(RuntimeDownloadReport& report, uint64_t delta) {
  report.done = delta > report.total - std::min(report.done, report.total) ? report.total : report.done + delta;
  model::Operation record;
  record.id = report.game_id;
  record.game_id = report.game_id;
  record.phase = model::Phase::kRuntime;
  record.message = "Downloading verified Eclipse Temurin Java " + std::to_string(report.java);
  record.done = report.done;
  record.total = report.total;
  model::emit_operation(report.core, std::move(record));
}

Status ensure_java_runtime(const Engine& engine, model::Core& core, const Plan& plan, const std::string& game_id) {
  if (find_verified_runtime(core.data_dir, plan.java)) return {};
  const fs::path folder = core.data_dir / runtime_folder(plan.java);
  const std::optional<uint64_t> size = catalog::non_negative_integer(json_member(plan.runtime, "size"));
  if (!size) return fail(kMissingRuntimeSize);
  const std::string* link = json_text_member(plan.runtime, "link");
  if (link == nullptr) return fail(kMissingRuntimeUrl);
  const std::string* checksum = json_text_member(plan.runtime, "checksum");
  if (checksum == nullptr) return fail(kMissingRuntimeChecksum);

  const bool zip = link->ends_with(".zip");
  const network::DownloadRequest request{.url = *link,
                                         .destination = folder / (zip ? "runtime.zip" : "runtime.tar.gz"),
                                         .digest = *checksum,
                                         .kind = storage::DigestKind::kSha256,
                                         .size = *size};
  RuntimeDownloadReport report{.core = core, .game_id = game_id, .java = plan.java, .total = *size};
  TOLM_TRY(network::download_verified(engine.http, *core.files, core.links, request, core.cancel,
                                      [&report](uint64_t delta) { report_runtime_download(report, delta); }));

  // Unpacked beside the tree in use, so that a failed unpack leaves that tree as it was and no
  // half-written files of it ever come first in the search for java.
  const fs::path extracted = folder / "extracted";
  const fs::path fresh = folder / "extracted.tolm-new";
  TOLM_TRY(core.files->remove_tree(fresh));
  // The runtime stays on this case-sensitive file system, where two names that differ only in
  // letter case are two files.
  // Its files are on the disk before the tree takes its place and the marker calls it verified,
  // and so are the runtime's folders up from it, which the planning may have just made.
  storage::FlushBatch batch(core.data_dir);
  const storage::ExtractionOptions options{.fold_case = false, .excluded = {}, .flush_batch = &batch};
  Status unpacked = zip ? storage::extract_archive_safely(*core.files, core.links, request.destination, fresh,
                                                          kRuntimeExtractionLimit, options)
                        : storage::extract_tar_gz_safely(*core.files, core.links, request.destination, fresh,
                                                         kRuntimeExtractionLimit, options);
  if (unpacked.ok()) unpacked = batch.flush(*core.files);
  if (!unpacked.ok()) {
    (void)core.files->remove_tree(fresh);
    return unpacked;
  }
  TOLM_TRY(swap_in_folder(*core.files, fresh, extracted));
  TOLM_TRY(core.files->sync_folder(folder));
  return storage::write_file_atomic(*core.files, core.links, extracted / kVerifiedMarker, kVerifiedMarkerText);
}

}  // namespace tolm::engine
