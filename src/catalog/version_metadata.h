// Version metadata: a child document merged over its parent (an "inheritsFrom" link, or a loader
// profile over the official metadata), the chain of parents followed to a fixed depth, and where
// the official manifest says a version's metadata is and how to check it. Pure functions over
// JSON values; the chain reads its documents through the loader it is given. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::catalog {

// The deepest "inheritsFrom" level followed; the version asked for is level 0.
inline constexpr size_t kMaxInheritanceDepth = 8;

inline constexpr const char* kInheritanceTooDeep = "Version inheritance is too deep.";
inline constexpr const char* kInvalidManifest = "Invalid manifest";
inline constexpr const char* kNotInManifest = "Version is not in the official manifest";
inline constexpr const char* kMissingMetadataChecksum = "Missing metadata checksum";
inline constexpr const char* kMissingMetadataUrl = "Missing metadata URL";

// The text of a library's "name" before its last ':' (group and artifact, plus the version when
// a classifier follows); the whole name when it holds no ':'; empty without a text name.
std::string library_key(const nlohmann::json& library);

// `child` over `parent`: the child's "arguments"."jvm" and "game" items appended to the
// parent's; each child library replacing every parent library of its library_key (a parent
// library whose name holds no ':' has the empty key) and placed after those that stay; every
// other child member replacing the parent's. When either is not an object, the parent as it is.
nlohmann::json merge_libraries(nlohmann::json parent, const nlohmann::json& child);

// The version document for an id, or why there is none.
using VersionLoader = std::function<Result<nlohmann::json>(std::string_view id)>;

// The document of `id` merged over all its ancestors: a document with a text "inheritsFrom" is
// merged over the resolved parent. A level above kMaxInheritanceDepth fails with
// kInheritanceTooDeep before its document is loaded; the loader's failures pass unchanged.
Result<nlohmann::json> resolve_version_chain(std::string_view id, const VersionLoader& load, size_t level = 0);

// Where a version's metadata comes from, by the official manifest.
struct VersionSource {
  std::string url;
  std::string sha1;
  std::filesystem::path file;  // relative to the data directory: cache/versions/<id>/version.json

  bool operator==(const VersionSource&) const = default;
};

// The first manifest entry whose "id" is `id`. Fails, in this order, with kInvalidManifest (no
// "versions" array), kNotInManifest, kMissingMetadataChecksum (no text "sha1"), the
// safe_relative_path text of the id, or kMissingMetadataUrl (no text "url").
Result<VersionSource> read_version_source(const nlohmann::json& manifest, std::string_view id);

}  // namespace tolm::catalog
