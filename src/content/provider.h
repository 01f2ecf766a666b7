// The vocabulary every content call shares: the provider and kind names as the page sends them,
// the providers' API bases and the CurseForge game and class numbers, the loader a game runs and
// the loader tags that match it, the identifier check, the fit of a Modrinth version to a game,
// the encoding of query values, and the checks of the providers' file hosts. What differs between
// the providers flow by flow is their table (provider_ops.h). All pure; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "imports/pack_loader.h"
#include "model/records.h"

namespace tolm::content {

inline constexpr std::string_view kModrinth = "modrinth";
inline constexpr std::string_view kCurseforge = "curseforge";

inline constexpr const char* kUnknownContentSource = "Unknown content source.";
inline constexpr const char* kUnknownContentType = "Unknown content type.";
inline constexpr const char* kInvalidProjectId = "Invalid project ID.";
// A provider's file object that lacks what a download needs.
inline constexpr const char* kNoFileUrl = "No file URL";
inline constexpr const char* kNoFilename = "No filename";
inline constexpr const char* kMissingChecksum = "Missing checksum";

// The API bases; a request's path, beginning with "/", is appended as it is.
inline constexpr std::string_view kModrinthApiBase = "https://api.modrinth.com/v2";
inline constexpr std::string_view kCurseforgeApiBase = "https://api.curseforge.com/v1";

// Minecraft's game id at CurseForge, in every request that names the game.
inline constexpr uint32_t kCurseforgeGameId = 432;

// The `provider` of an op's args: "modrinth" when absent or not text; "modrinth" or
// "curseforge"; any other text fails with kUnknownContentSource.
Result<std::string> read_provider(const nlohmann::json& args);

// The `kind` of an op's args: "mod" when absent or not text; "mod", "resourcepack", "shader" or
// "modpack"; any other text fails with kUnknownContentType.
Result<std::string> read_kind(const nlohmann::json& args);

// The CurseForge class of a kind: mod 6, resourcepack 12, shader 6552, modpack 4471, any other
// text 6.
uint32_t curseforge_class_id(std::string_view kind);

// The loader a game runs and the one test of the Modrinth file host belong to imports.
using imports::is_modrinth_cdn_url;
using imports::loader_slug;

// The loader tags that a Modrinth version must list to fit the game for `kind`, in order: a mod
// in a Fabric game "fabric", in a Quilt game "quilt", "fabric"; a shader in a Fabric or Quilt
// game "iris", "optifine"; a resource pack "minecraft" in any game; nothing otherwise (also for
// a mod or shader in a game without a loader).
std::vector<std::string> platform_tag(const model::Game& game, std::string_view kind);

// The text itself when it is 1 to 64 bytes of ASCII letters, digits, "-" and "_"; else
// kInvalidProjectId. Nothing is trimmed. For project, version and file identifiers alike.
Result<std::string> check_project_id(std::string_view text);

// True when the version's "game_versions" is an array holding the game's version, byte for
// byte, and, when platform_tag gives tags, its "loaders" is an array holding one of them.
// Elements that are not texts never match.
bool version_fits_game(const nlohmann::json& version, const model::Game& game, std::string_view kind);

// A value for a URL query: ASCII letters, digits and "-", ".", "_", "~" kept, a space written
// "+", every other byte "%" and two upper-case hexadecimal digits. So "1.20.1&modLoaderType=1"
// stays one value.
std::string form_encode(std::string_view value);

// The same for the two CurseForge CDN hosts.
bool is_curseforge_cdn_url(std::string_view address);

}  // namespace tolm::content
