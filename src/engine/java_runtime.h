// The managed Java runtimes: one Eclipse Temurin build per Java feature version, downloaded from
// Adoptium, verified with SHA-256 and unpacked under cache/runtimes/java-<n> in the data
// directory, shared by every game that needs that version. A runtime counts as installed only
// once its marker extracted/.verified is written, after a complete unpack of a verified archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "engine/engine.h"
#include "model/core.h"
#include "network/shared_client.h"

namespace tolm::engine {

inline constexpr const char* kAdoptiumAssetsBase = "https://api.adoptium.net/v3/assets/latest/";
inline constexpr const char* kVerifiedMarker = ".verified";
inline constexpr const char* kVerifiedMarkerText = "sha256 verified";
inline constexpr uint64_t kRuntimeExtractionLimit = 1'073'741'824;  // 1 GiB unpacked

inline constexpr const char* kMissingRuntimeSize = "Missing runtime size";
inline constexpr const char* kMissingRuntimeUrl = "Runtime URL missing";
inline constexpr const char* kMissingRuntimeChecksum = "Runtime checksum missing";

// cache/runtimes/java-<major>, relative to the data directory.
std::filesystem::path runtime_folder(uint64_t major);

// The package record of the newest Temurin build of `major` for Linux x64: the first release's
// "binary"."package" of the "jre" answer when it has text "link" and "checksum", else of the
// "jdk" answer. A failed request ends the lookup with the fetcher's text (no "jdk" request after
// a failed "jre" one); with neither, "Eclipse Temurin publishes no Java <n> jdk for Linux x64.".
Result<nlohmann::json> find_adoptium_runtime(network::SharedClient& http, uint64_t major);

// The `java` of the installed runtime of `major`: none without the marker; otherwise the first
// regular file named "java" in a folder named "bin", walking extracted depth first in listing
// order, never through a link and past entries that cannot be read.
std::optional<std::filesystem::path> find_verified_runtime(const std::filesystem::path& data_dir, uint64_t major);

// A Java installed on the system, for the support report only (games never run on it):
// `java_home`/bin/java when that path can be examined, else the first PATH entry (split on ':',
// empty entries passed over) holding a `java` that can be. The second form reads JAVA_HOME and
// PATH from the environment.
std::optional<std::filesystem::path> find_system_java(const std::optional<std::string>& java_home,
                                                      const std::optional<std::string>& path);
std::optional<std::filesystem::path> find_system_java();

// The progress of one runtime download as it is published.
struct RuntimeDownloadReport {
  model::Core& core;
  std::string game_id;
  uint64_t java = 0;
  uint64_t total = 0;  // the archive's size
  uint64_t done = 0;
};

// Adds `delta` to the count (never past the total) and publishes the "runtime" record
// "Downloading verified Eclipse Temurin Java <java>" for the game, on every call.
void report_runtime_download(RuntimeDownloadReport& report, uint64_t delta);

// Makes sure the runtime of `plan.java` is installed: nothing to do when find_verified_runtime
// finds it; otherwise the plan's runtime archive ("size", "link", "checksum", else
// kMissingRuntimeSize, kMissingRuntimeUrl, kMissingRuntimeChecksum) is downloaded verified to
// runtime.zip or runtime.tar.gz by the link's suffix (a verified one already there is kept),
// unpacked into a new folder beside extracted (at most 1 GiB), swapped in for extracted only
// when the unpack succeeded, and marked. Failures are the download's, the extraction's and the
// writer's texts; they leave an earlier extracted tree as it was.
Status ensure_java_runtime(const Engine& engine, model::Core& core, const Plan& plan, const std::string& game_id);

}  // namespace tolm::engine
