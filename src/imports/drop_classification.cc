#include "imports/drop_classification.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/json_member.h"
#include "base/utf8.h"
#include "imports/archive_listing.h"
#include "imports/imports.h"
#include "imports/kind_detection.h"
#include "imports/pack_loader.h"
#include "launchers/launchers.h"
#include "storage/path_safety.h"

namespace tolm::imports {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The lower-cased text after the last "." of the file name; none for a name without one, a
// hidden name whose only "." leads it (".zip"), and "..".
std::optional<std::string> extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  return unicode_lower(std::string_view(name).substr(dot + 1));
}

const std::string* nested_text(const json& meta, std::initializer_list<std::string_view> keys) {
  const json* value = &meta;
  for (const std::string_view key : keys) {
    value = json_member(value, key);
    if (value == nullptr) return nullptr;
  }
  return value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The display name of the content: a pack's or a mod's own name when its metadata gives one as
// text, else the file name.
std::string content_title(std::string_view kind, const json& meta, const fs::path& path) {
  const std::string* name = nullptr;
  if (kind == "mrpack") {
    name = nested_text(meta, {"modrinth.index.json", "name"});
  } else if (kind == "mod") {
    name = nested_text(meta, {"fabric.mod.json", "name"});
    if (name == nullptr) name = nested_text(meta, {"quilt.mod.json", "quilt_loader", "metadata", "name"});
  }
  return name != nullptr ? *name : title_from_file_name(path);
}

json drop_target(const model::Game& game, std::string_view kind, const json& meta) {
  const Status fits = check_mod_requirements(game, meta, kind);
  return json{{"id", game.id},           {"name", game.name},
              {"version", game.version}, {"loader", game.loader ? json(*game.loader) : json(nullptr)},
              {"compatible", fits.ok()}, {"reason", fits.ok() ? json(nullptr) : json(fits.error())}};
}

bool is_compatible(const json& target) {
  const json* compatible = json_member(target, "compatible");
  return compatible != nullptr && compatible->is_boolean() && compatible->get<bool>();
}

bool is_selected(const json& target, const std::optional<std::string>& selected) {
  const std::string* id = json_text_member(target, "id");
  return selected && id != nullptr && *id == *selected;
}

Result<json> classify_archive_drop(model::Core& core, std::string_view source, const fs::path& path) {
  TOLM_ASSIGN_OR_RETURN(const ArchiveListing listing, inspect_archive(path));
  TOLM_ASSIGN_OR_RETURN(const std::string kind, classify_archive(listing.entries, listing.meta));
  const model::Data library = core.state.copy();

  std::vector<json> targets;
  targets.reserve(library.games.size());
  for (const model::Game& game : library.games) targets.push_back(drop_target(game, kind, listing.meta));
  sort_drop_targets(targets, library.selected_game);
  const json* suggested = first_compatible_target(targets);

  json new_game = nullptr;
  if (kind == "mrpack") {
    TOLM_TRY(mrpack_loader(listing.meta));
    new_game = read_mrpack_index(listing.meta);
  }
  return json{{"kind", kind},
              {"title", content_title(kind, listing.meta, path)},
              {"source", source},
              {"suggested", suggested != nullptr ? json(suggested->at("id")) : json(nullptr)},
              {"newGame", std::move(new_game)},
              {"targets", std::move(targets)}};
}

}  // namespace

std::string title_from_file_name(const fs::path& path) {
  // "saves/World/" names World, as "saves/World" does.
  std::string_view text = path.native();
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  const fs::path name = fs::path(text).filename();
  return name == ".." ? std::string() : decode_utf8_lossy(name.native());
}

std::weak_ordering cmp_drop_targets(const json& a, const json& b, const std::optional<std::string>& selected) {
  if (const std::weak_ordering by_fit = is_compatible(b) <=> is_compatible(a); by_fit != 0) return by_fit;
  return is_selected(b, selected) <=> is_selected(a, selected);
}

void sort_drop_targets(std::vector<json>& targets, const std::optional<std::string>& selected) {
  std::stable_sort(targets.begin(), targets.end(),
                   [&](const json& a, const json& b) { return cmp_drop_targets(a, b, selected) < 0; });
}

const json* first_compatible_target(const std::vector<json>& targets) {
  return !targets.empty() && is_compatible(targets.front()) ? &targets.front() : nullptr;
}

Result<json> classify_drop(model::Core& core, std::string_view source) {
  const fs::path path(source);
  TOLM_TRY(storage::refuse_links(core.links, path));
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) {
    if (std::optional<storage::DiscoveredInstance> instance = launchers::read_launcher_instance(path)) {
      return json{{"kind", "instance"}, {"instance", storage::to_json(*instance)}};
    }
    return json{{"kind", "launcher"}, {"title", title_from_file_name(path)}};
  }
  if (!fs::is_regular_file(status)) return fail(kDropGone);
  const std::optional<std::string> extension = extension_of(title_from_file_name(path));
  if (!extension || (*extension != "mrpack" && *extension != "jar" && *extension != "zip")) {
    return fail(kDropNotSupported);
  }
  return classify_archive_drop(core, source, path);
}

}  // namespace tolm::imports
