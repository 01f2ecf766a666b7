// A link to a project or one version on the Modrinth web site turned into an import review: the
// link read once, a version that lists the game's Minecraft version asked of the Modrinth API, its
// file downloaded from the CDN with its SHA-512 verified, and the download reviewed as a dropped
// file. Internal to the module; imports.h declares import_modrinth_link. Blocking; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/records.h"

namespace tolm::imports {

inline constexpr const char* kEnterModrinthLink = "Enter a Modrinth project or version URL.";
inline constexpr const char* kOnlyModrinthLinks = "Only HTTPS modrinth.com project/version links are accepted.";
inline constexpr const char* kUseContentLink = "Use a Modrinth content URL.";
inline constexpr const char* kNoCompatibleVersion = "No compatible version was found.";
inline constexpr const char* kVersionLacksGame = "This Modrinth version does not list the selected Minecraft version.";
inline constexpr const char* kNoDownloadableFiles = "No downloadable files";
inline constexpr const char* kNoFiles = "No files";
inline constexpr const char* kNoFileUrl = "No file URL";
inline constexpr const char* kOutsideModrinthCdn = "Download URL is outside the Modrinth CDN.";
inline constexpr const char* kNoFilename = "No filename";
inline constexpr const char* kMissingChecksum = "Missing checksum";

// What a link names: the content type ("mod", "modpack", "resourcepack", "shader"), the project
// and, for a version link, the version; project and version percent-decoded.
struct ModrinthLink {
  std::string type;
  std::string project;
  std::optional<std::string> version;
};

// Reads a link: kEnterModrinthLink when it does not parse, kOnlyModrinthLinks for another scheme,
// host, a user name or a port, kUseContentLink for any other path than "<type>/<project>" or
// "<type>/<project>/version/<version>" (empty segments dropped) or a segment that decodes to
// nothing, "." or "..". Pure.
Result<ModrinthLink> parse_modrinth_link(std::string_view text);

// The API address that answers for the link and the game: one version, or the project's versions
// filtered by the game's Minecraft version (and, for a mod in a game with a loader, the loaders
// it can run), each segment percent-encoded and the query form-encoded. Pure.
std::string modrinth_versions_url(const ModrinthLink& link, const model::Game& game);

// The first file of a version whose "primary" is true, else its first file; none when "files" is
// no array or empty.
std::optional<nlohmann::json> primary_or_first_file(const nlohmann::json& version);

// True when `array` holds a text equal to `text`, byte for byte.
bool json_array_contains(const nlohmann::json& array, std::string_view text);

}  // namespace tolm::imports
