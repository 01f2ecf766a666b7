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

#include "engine/engine.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/result.h"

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

}  // namespace tolm::engine
