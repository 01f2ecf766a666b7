/*
 * Keeps one picture file per profile and answers which skin picture an account has.
 * cache_profile_skin takes a signed-in profile, finds its active skin and downloads the texture
 * only when the cached address differs. account_skin later reads that file for a Microsoft account
 * and never downloads; for other accounts it takes the picture from the saved skin look. Both
 * sides build the file's path with avatar_cache_path, so they meet at the same file however the id
 * is written.
 */
#include "skins/avatar_cache.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "base/json_reader.h"
#include "base/uuid.h"
#include "model/data_layout.h"
#include "model/library.h"
#include "skins/player_skin.h"
#include "skins/skin_client.h"
#include "skins/skins.h"
#include "storage/atomic_file.h"
#include "storage/text_files.h"

namespace tolm::skins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kAvatarFolder = "avatars";

// The cache file's JSON, or nothing when it is missing, unreadable or not JSON.
std::optional<json> read_cache_file(const storage::LinkGuard& links, const fs::path& path) {
  const std::optional<std::string> text = storage::read_text_capped(links, path);
  if (!text) return std::nullopt;
  return parse_json(*text);
}

std::optional<model::Account> find_account(model::Core& core, std::string_view id) {
  // Answers a copy, so the caller holds nothing that points into the shared state once the
  // callback has ended.
  return core.state.with([id](const model::Data& data) -> std::optional<model::Account> {
    for (const model::Account& account : data.accounts) {
      if (account.id == id) return account;
    }
    return std::nullopt;
  });
}

}  // namespace

// The pointer leads into `profile`, so it is valid only while the caller keeps that value alive
// and unchanged.
const json* active_skin(const json& profile) {
  const json* list = json_member(&profile, "skins");
  if (list == nullptr || !list->is_array()) return nullptr;
  const auto active = std::find_if(list->begin(), list->end(), [](const json& entry) {
    const json* state = json_member(&entry, "state");
    return state != nullptr && *state == "ACTIVE";
  });
  return active == list->end() ? nullptr : &*active;
}

const char* skin_variant(const json* skin) {
  const json* variant = json_member(skin, "variant");
  return variant != nullptr && *variant == "SLIM" ? kSlim : kClassic;
}

Result<fs::path> avatar_cache_path(const fs::path& data_dir, std::string_view profile_id) {
  const std::optional<UuidBytes> bytes = parse_uuid(profile_id);
  if (!bytes) return fail(kInvalidProfileId);
  // The name is written anew from the parsed bytes instead of taken from the argument, so no
  // separator or ".." in the text can lead out of the avatar folder.
  std::string name = format_uuid(*bytes);
  std::erase(name, '-');
  return model::DataLayout(data_dir).cache() / kAvatarFolder / (name + ".json");
}

Status cache_profile_skin(const Skins& skins, model::Core& core, const json& profile) {
  const json* id = json_member(&profile, "id");
  if (id == nullptr || !id->is_string()) return fail(kProfileIdMissing);
  // The path is settled before anything is removed or downloaded, so a bad id fails without side
  // effects.
  TOLM_ASSIGN_OR_RETURN(const fs::path path, avatar_cache_path(core.data_dir, id->get_ref<const std::string&>()));

  const json* skin = active_skin(profile);
  // Without an active skin an older picture would be out of date, so its file goes. The outcome of
  // the removal is ignored and the call still succeeds.
  if (skin == nullptr) {
    (void)core.files->remove(path);
    return ok_status();
  }
  const json* url = json_member(skin, "url");
  if (url == nullptr || !url->is_string()) return fail(kSkinHasNoTexture);
  // A missing or broken cache file gives nothing here, which leads to a fresh download that
  // replaces it.
  if (const std::optional<json> cached = read_cache_file(core.links, path)) {
    const json* cached_url = json_member(&*cached, "url");
    if (cached_url != nullptr && *cached_url == *url) return ok_status();
  }
  // Downloaded before the file is written, so a failed download leaves the earlier picture in
  // place.
  TOLM_ASSIGN_OR_RETURN(std::string data_url,
                        download_texture(skins.skin_client, url->get_ref<const std::string&>(), false));
  // The address is stored beside the picture because the next call compares it to decide whether
  // to download again.
  return storage::save_json_pretty(*core.files, core.links, path,
                                   json{{"skin", std::move(data_url)}, {"url", *url}, {"variant", skin_variant(skin)}});
}

Result<json> account_skin(const Skins& skins, model::Core& core, std::string_view account_id) {
  const std::optional<model::Account> account = find_account(core, account_id);
  if (!account) return fail(kAccountNotFound);
  if (account->kind == "microsoft") {
    TOLM_ASSIGN_OR_RETURN(const fs::path path, avatar_cache_path(core.data_dir, account->uuid));
    const std::optional<json> cached = read_cache_file(core.links, path);
    // Points into `cached`, so the value is copied into the answer before that local goes away.
    const json* skin = cached ? json_member(&*cached, "skin") : nullptr;
    return skin != nullptr ? *skin : json(nullptr);
  }
  const Result<std::optional<json>> look = read_skin_look(skins, core);
  // A look that fails to read counts as no picture: for these accounts the answer is null, and
  // only an unknown account is a failure.
  if (!look.ok() || !look->has_value()) return json(nullptr);
  const json* skin = json_member(&**look, "skin");
  return skin != nullptr && skin->is_string() ? *skin : json(nullptr);
}

}  // namespace tolm::skins
