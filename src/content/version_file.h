// The file of a Modrinth version that the launcher downloads, read from the version object as
// Modrinth gives it. Pure; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tolm::content {

// The element of the version's "files" whose "primary" is true, else the first; nothing when
// "files" is no array or empty.
std::optional<nlohmann::json> primary_file(const nlohmann::json& version);

// The file's "size" when it is a non-negative whole number; else 0, which downloads read as
// unknown.
uint64_t declared_file_size(const nlohmann::json& file);

}  // namespace tolm::content
