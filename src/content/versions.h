// The versions of one project that fit a game: Modrinth's version list filtered by game version
// and loader tags, and CurseForge's file list filtered and ordered here, newest first. The lists
// keep the providers' own objects, which the planner and the modpack download read; the page is
// answered ContentVersion records of one shape for both (content_versions, content.h). The
// requests block on the network; the rest is pure; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/content_services.h"
#include "model/records.h"

namespace tolm::content {

inline constexpr const char* kChooseGameFirst = "Choose a game first.";

// The most versions the page is answered.
inline constexpr size_t kVersionListCap = 30;

// MODRINTH_API_BASE + "/project/<id>/version", and its query: with a game "game_versions" =
// ["<version>"], then "loaders" = platform_tag's tags when there are any; without a game for a modpack only
// "loaders" = ["fabric","quilt"]; otherwise no "?" at all. Values are compact JSON, form-encoded.
// `id` must have passed check_project_id.
std::string modrinth_versions_url(std::string_view id, const std::optional<model::Game>& game, std::string_view kind);

// GET modrinth_versions_url: the version objects in Modrinth's order (none when the reply is not
// an array). Fails with fetch_json's text.
Result<std::vector<nlohmann::json>> modrinth_versions(const Content& content, std::string_view id,
                                                      const std::optional<model::Game>& game, std::string_view kind);

// "/mods/<id>/files?gameVersion=<version, form-encoded>&pageSize=50", and "&modLoaderType=4" for
// a mod (Fabric's code, also in a Quilt game, whose Quilt files the filter admits).
std::string curseforge_files_path(std::string_view id, const model::Game& game, std::string_view kind);

// Whether a CurseForge file's "gameVersions" lists the game's version and, for a mod, "Fabric"
// (or, in a Quilt game, "Fabric" or "Quilt").
bool curseforge_file_fits(const nlohmann::json& file, const model::Game& game, std::string_view kind);

// Stable: by "fileDate" text, byte for byte, newest first; files whose date is no text last, in
// the order they had.
void sort_files_by_date(std::vector<nlohmann::json>& files);

// GET curseforge_files_path through curseforge_request: the files of "data" that fit the game,
// newest first. Fails with curseforge_request's texts.
Result<std::vector<nlohmann::json>> curseforge_files(const Content& content, std::string_view id,
                                                     const model::Game& game, std::string_view kind);

// The page's record of a Modrinth version: {date, downloads, gameVersions, id, loaders, name,
// number, type} copied as they are (null when missing).
nlohmann::json modrinth_content_version(const nlohmann::json& version);

// The same of a CurseForge file, with "blocked" (no "downloadUrl", or null), the id as decimal
// text (null unless a non-negative whole number), no loaders, and the type from "releaseType":
// 2 "beta", 3 "alpha", anything else "release".
nlohmann::json curseforge_content_version(const nlohmann::json& file);

}  // namespace tolm::content
