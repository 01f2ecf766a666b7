/*
 * Builds the query paths for CurseForge and turns its JSON replies into the launcher's records.
 * Nothing here sends a request or keeps state: a caller fetches one of the paths and hands the
 * reply to the matching reader. Search and file lists take a game's loader types from the same
 * helper, so both ask for the same mods. Missing or oddly typed fields become null, a default or a
 * skipped element, except in curseforge_planned_file, which fails when a field needed for the
 * download is absent.
 */
#include "content/curseforge_reader.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "content/categories.h"
#include "content/provider_json.h"
#include "content/search.h"

namespace tolm::content {
namespace {
using nlohmann::json;

bool only_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The type is tested first because get would throw on text or null. The text "6" and the fraction
// 6.0 both fail to match 6.
bool is_integer(const json& value, int64_t wanted) {
  return value.is_number_integer() && value.get<int64_t>() == wanted;
}

// Elements must match whole: "1.20" is not found in ["1.20.1"]. Anything but an array holds
// nothing.
bool holds_text(const json& array, std::string_view text) {
  return array.is_array() && std::any_of(array.begin(), array.end(),
                                         [&](const json& element) { return element.is_string() && element == text; });
}

// Gives a copy, not an iterator, so the result stays valid when the list was a temporary.
std::optional<json> first_where(const json& list, const std::function<bool(const json&)>& wanted) {
  if (!list.is_array()) return std::nullopt;
  const auto found = std::find_if(list.begin(), list.end(), wanted);
  if (found == list.end()) return std::nullopt;
  return *found;
}

// An unlisted sort, the empty one included, falls to "2", so the query has a sort field whatever
// the request says.
std::string curseforge_sort_field(std::string_view sort) {
  if (sort == "newest") return "11";
  if (sort == "updated") return "3";
  if (sort == "follows") return "12";
  if (sort == "downloads") return "6";
  return "2";
}

// CurseForge's mod loader types a game's mods are asked with: Fabric's, and Quilt's too in a
// Quilt game, whose players run Fabric mods and Quilt-only ones alike.
std::vector<std::string_view> curseforge_game_loader_types(const model::Game& game) {
  if (loader_slug(game) == "quilt") return {"4", "5"};
  return {"4"};
}

// For a search by bare loader, with no game. Here "quilt" gives "5" alone, while a Quilt game asks
// for both "4" and "5"; an unknown loader is treated as Fabric.
std::string_view curseforge_loader_code(std::string_view loader) {
  if (loader == "forge") return "1";
  if (loader == "quilt") return "5";
  if (loader == "neoforge") return "6";
  return "4";
}

}  // namespace

std::string curseforge_search_path(const SearchRequest& request) {
  std::string path = "/mods/search?gameId=" + std::to_string(kCurseforgeGameId) +
                     "&classId=" + std::to_string(curseforge_class_id(request.kind)) +
                     "&sortField=" + curseforge_sort_field(request.sort) +
                     "&sortOrder=desc&index=" + std::to_string(request.offset) +
                     "&pageSize=" + std::to_string(kSearchPageSize);
  // The category goes into the path without form_encode, so only digits may pass. A name such as
  // "adventure" is left out and the search runs unfiltered by category. Categories after the first
  // are not used.
  if (!request.categories.empty() && only_digits(request.categories.front())) {
    path += "&categoryId=" + request.categories.front();
  }
  if (!request.query.empty()) path += "&searchFilter=" + form_encode(request.query);
  // A game outranks the request's bare version and loader, which are read only when there is no
  // game. A loader filter is added for mods alone, and a vanilla game gets none.
  if (request.game) {
    path += "&gameVersion=" + form_encode(request.game->version);
    if (request.kind == "mod" && loader_slug(*request.game) != "vanilla") {
      const std::vector<std::string_view> types = curseforge_game_loader_types(*request.game);
      // One type goes as modLoaderType; several as the list the search takes in its place.
      if (types.size() == 1) {
        path += "&modLoaderType=" + std::string(types.front());
      } else {
        std::string list;
        // An empty list marks the first type: "4" gives "[4", then "5" gives "[4,5", and the
        // bracket added below closes it to "[4,5]".
        for (std::string_view type : types) list += (list.empty() ? "[" : ",") + std::string(type);
        path += "&modLoaderTypes=" + form_encode(list + "]");
      }
    }
  } else if (request.version) {
    path += "&gameVersion=" + form_encode(*request.version);
    // Being inside the version branch, the loader counts only together with a version.
    if (request.loader && request.kind == "mod") {
      path += "&modLoaderType=" + std::string(curseforge_loader_code(*request.loader));
    }
  }
  return path;
}

json parse_curseforge_mod(const json& mod, std::string_view kind) {
  // Both lists are checked to be non-empty arrays before front(), which is undefined on an empty
  // one. The first author and the first screenshot then stand for the whole list.
  const json authors = member(mod, "authors");
  const json screenshots = member(mod, "screenshots");
  return {
      {"author", authors.is_array() && !authors.empty() ? member(authors.front(), "name") : json(nullptr)},
      {"categories", name_texts(mod, "categories")},
      {"description", member(mod, "summary")},
      {"downloads", member(mod, "downloadCount")},
      {"follows", member(mod, "thumbsUpCount")},
      {"icon", member(mod, "logo", "thumbnailUrl")},
      {"id", decimal_id(member(mod, "id"))},
      {"image",
       screenshots.is_array() && !screenshots.empty() ? member(screenshots.front(), "thumbnailUrl") : json(nullptr)},
      {"kind", kind},
      {"provider", kCurseforge},
      {"slug", member(mod, "slug")},
      {"title", member(mod, "name")},
      {"updated", member(mod, "dateModified")},
      {"url", member(mod, "links", "websiteUrl")},
  };
}

std::vector<std::string> curseforge_files_paths(std::string_view id, const model::Game& game, std::string_view kind) {
  const std::string path =
      "/mods/" + std::string(id) + "/files?gameVersion=" + form_encode(game.version) + "&pageSize=50";
  if (kind != "mod") return {path};
  std::vector<std::string> paths;
  // A file tagged for both loaders can appear in both answers of a Quilt game, so the joined lists
  // may hold it twice.
  for (std::string_view type : curseforge_game_loader_types(game)) {
    paths.push_back(path + "&modLoaderType=" + std::string(type));
  }
  return paths;
}

// Loader names are looked up in the same array as game versions. With ["1.20.1", "Quilt"], a mod
// file fits a Quilt 1.20.1 game but not a Fabric one, while a shader file fits both.
bool curseforge_file_fits(const json& file, const model::Game& game, std::string_view kind) {
  const json versions = member(file, "gameVersions");
  if (!holds_text(versions, game.version)) return false;
  if (kind != "mod") return true;
  return holds_text(versions, "Fabric") || (loader_slug(game) == "quilt" && holds_text(versions, "Quilt"));
}

void sort_files_by_date(std::vector<json>& files) {
  std::stable_sort(files.begin(), files.end(), [](const json& a, const json& b) {
    const std::optional<std::string> left = text_member(a, "fileDate");
    const std::optional<std::string> right = text_member(b, "fileDate");
    // Dates written year first in one format sort by time as plain text: "2024-05-01" comes before
    // "2023-12-31". Two undated files, or two equal dates, compare false both ways, which the sort
    // needs for a valid order and which keeps them in place.
    return left && (!right || *left > *right);
  });
}

json curseforge_content_version(const json& file) {
  const json release = member(file, "releaseType");
  // A missing or unknown type shows as "release" here, yet find_release_file does not count it as
  // one, since that needs the integer 1.
  const char* type = release == json(2) ? "beta" : release == json(3) ? "alpha" : "release";
  // "blocked" marks the files that curseforge_planned_file refuses for want of a download URL.
  return {{"blocked", member(file, "downloadUrl").is_null()},
          {"date", member(file, "fileDate")},
          {"downloads", member(file, "downloadCount")},
          {"gameVersions", member(file, "gameVersions")},
          {"id", decimal_id(member(file, "id"))},
          {"loaders", json::array()},
          {"name", member(file, "displayName")},
          {"number", member(file, "fileName")},
          {"type", type}};
}

// The result depends on the order given: it is the newest release only if the list was sorted by
// date first. For beta, release A, release B it gives A; for betas alone, the first beta.
std::optional<json> find_release_file(const std::vector<json>& files) {
  if (files.empty()) return std::nullopt;
  const auto release = std::find_if(files.begin(), files.end(),
                                    [](const json& file) { return is_integer(member(file, "releaseType"), 1); });
  return release != files.end() ? *release : files.front();
}

// CurseForge's class outranks the request: class 12 asked for as "mod" becomes "resourcepack".
Result<std::string> curseforge_kind(const json& class_id, std::string_view requested) {
  if (is_integer(class_id, 6)) return std::string("mod");
  if (is_integer(class_id, 12)) return std::string("resourcepack");
  if (is_integer(class_id, 6552)) return std::string("shader");
  if (is_integer(class_id, 4471)) return fail(kCurseforgeModpackPlan);
  return std::string(requested);
}

std::optional<json> find_sha1_hash(const json& hashes) {
  return first_where(hashes, [](const json& hash) { return is_integer(member(hash, "algo"), 1); });
}

Result<PlannedFile> curseforge_planned_file(const json& mod, const json& file, const std::string& id,
                                            const std::string& title, const std::string& kind) {
  const std::optional<std::string> url = text_member(file, "downloadUrl");
  if (!url) return fail(title + "'s author only allows downloads from the CurseForge website.");
  if (!is_curseforge_cdn_url(*url)) return fail(title + "'s file is outside the CurseForge CDN.");
  const std::optional<json> sha1 = find_sha1_hash(member(file, "hashes"));
  // Only the first SHA-1 entry is tried; if its value is not text, the file counts as having no
  // checksum.
  const std::optional<std::string> hash = sha1 ? text_member(*sha1, "value") : std::nullopt;
  if (!hash) return fail(title + " has no checksum on CurseForge.");
  const std::optional<std::string> file_name = text_member(file, "fileName");
  if (!file_name) return fail(kNoFilename);
  const json version = decimal_id(member(file, "id"));
  const json icon = member(mod, "logo", "thumbnailUrl");
  // The remaining fields are optional: an unreadable id or display name becomes empty text, and an
  // icon that is not text becomes none. The algorithm name must stay in step with what
  // find_sha1_hash picks.
  return PlannedFile{.provider = std::string(kCurseforge),
                     .project = id,
                     .version = version.is_string() ? version.get<std::string>() : "",
                     .version_name = text_member(file, "displayName").value_or(""),
                     .title = title,
                     .icon = icon.is_string() ? std::optional<std::string>(icon.get<std::string>()) : std::nullopt,
                     .kind = kind,
                     .url = *url,
                     .file_name = *file_name,
                     .hash = *hash,
                     .hash_algorithm = "sha1",
                     .size = whole_number_member(file, "fileLength")};
}

std::vector<std::string> curseforge_dependencies(const json& file) {
  std::vector<std::string> mods;
  for (const json& dependency : array_member(file, "dependencies")) {
    const json mod_id = member(dependency, "modId");
    // With relationType 3 on modId 100 and on -1, and relationType 2 on 200, the result is
    // ["100"]: 200 is dropped here, -1 by decimal_id below. Repeated ids are kept.
    if (!is_integer(member(dependency, "relationType"), 3) || !mod_id.is_number_integer()) continue;
    const json decimal = decimal_id(mod_id);
    if (decimal.is_string()) mods.push_back(decimal.get<std::string>());
  }
  return mods;
}

// The id and kind come from the request, not from the mod. The inner braces of "links" also become
// a JSON object, because each pair in them starts with a text key.
json curseforge_project_page(const json& mod, std::string_view id, const json& kind) {
  return {
      {"body", ""},
      {"categories", name_texts(mod, "categories")},
      {"description", member(mod, "summary")},
      {"downloads", member(mod, "downloadCount")},
      {"follows", member(mod, "thumbsUpCount")},
      {"gallery", gallery_items(mod, "screenshots")},
      {"icon", member(mod, "logo", "thumbnailUrl")},
      {"id", id},
      {"kind", kind},
      {"license", nullptr},
      {"links",
       {{"discord", nullptr},
        {"issues", member(mod, "links", "issuesUrl")},
        {"source", member(mod, "links", "sourceUrl")},
        {"wiki", member(mod, "links", "wikiUrl")}}},
      {"provider", kCurseforge},
      {"slug", member(mod, "slug")},
      {"title", member(mod, "name")},
      {"updated", member(mod, "dateModified")},
      {"url", member(mod, "links", "websiteUrl")},
  };
}

// Uses the same class id as the search, so the categories offered belong to the class that is
// searched.
std::string curseforge_categories_path(std::string_view kind) {
  return "/categories?gameId=" + std::to_string(kCurseforgeGameId) +
         "&classId=" + std::to_string(curseforge_class_id(kind));
}

std::vector<CategoryEntry> read_curseforge_categories(const json& reply) {
  std::vector<CategoryEntry> entries;
  for (const json& category : array_member(reply, "data")) {
    const json id = decimal_id(member(category, "id"));
    const std::optional<std::string> name = text_member(category, "name");
    // The id is kept as decimal text, the form curseforge_search_path accepts when the category
    // comes back in a request.
    if (id.is_string() && name) entries.push_back({"categories", id.get<std::string>(), *name});
  }
  return entries;
}

// Byte order puts capitals before small letters, so "Zoo" precedes "adventure"; equal labels keep
// the provider's order.
void sort_by_label(std::vector<CategoryEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CategoryEntry& a, const CategoryEntry& b) { return a.label < b.label; });
}

}  // namespace tolm::content
