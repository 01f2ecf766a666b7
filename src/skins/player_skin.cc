#include "skins/player_skin.h"

#include <algorithm>
#include <optional>

#include "base/base64.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "skins/skin_client.h"
#include "skins/skins.h"
#include "skins/texture_text.h"

namespace tolm::skins {
namespace {

using nlohmann::json;

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

json skin_answer(std::string_view name, std::string skin, bool slim) {
  return json{{"name", name}, {"skin", std::move(skin)}, {"variant", slim ? kSlim : kClassic}};
}

// The `value` of the profile's first `properties` entry named "textures", when that is text.
const std::string* textures_property(const json& profile) {
  const json* properties = json_member(&profile, "properties");
  if (properties == nullptr || !properties->is_array()) return nullptr;
  for (const json& entry : *properties) {
    const json* name = json_member(&entry, "name");
    if (name == nullptr || *name != "textures") continue;
    const json* value = json_member(&entry, "value");
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
  }
  return nullptr;
}

}  // namespace

bool is_player_name(std::string_view name) {
  return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), is_name_character);
}

Result<json> lookup_player_skin(const Skins& skins, std::string_view input) {
  const std::string_view text = trim_white_space(input);
  if (text.starts_with("https://")) {
    TOLM_ASSIGN_OR_RETURN(std::string skin, download_texture(skins.skin_client, text, false));
    return skin_answer(kOnlineTextureName, std::move(skin), false);
  }
  if (!is_player_name(text)) return fail(kEnterPlayerOrTexture);

  TOLM_ASSIGN_OR_RETURN(const json player,
                        fetch_skin_service_json(skins.skin_client, std::string(kNameLookupUrl) + std::string(text)));
  const json* id = json_member(&player, "id");
  if (id == nullptr || !id->is_string()) return fail(kPlayerNotFound);
  // Only a UUID, which is hexadecimal digits and hyphens, goes into the profile address.
  if (!parse_uuid(id->get_ref<const std::string&>())) return fail(kInvalidProfileIdentifier);
  TOLM_ASSIGN_OR_RETURN(
      const json profile,
      fetch_skin_service_json(skins.skin_client, std::string(kSessionProfileUrl) + id->get_ref<const std::string&>()));

  const std::string* property = textures_property(profile);
  if (property == nullptr) return fail(kNoSkinTexture);
  const std::optional<std::string> decoded = decode_base64(*property);
  if (!decoded) return fail(kInvalidTextureMetadata);
  const std::optional<json> parsed = parse_json(*decoded);
  if (!parsed) return fail(kInvalidTextureMetadata);
  const json& textures = *parsed;

  const json* skin_entry = json_member(json_member(&textures, "textures"), "SKIN");
  const json* url = json_member(skin_entry, "url");
  if (url == nullptr || !url->is_string()) return fail(kNoSkinFound);
  TOLM_ASSIGN_OR_RETURN(std::string skin,
                        download_texture(skins.skin_client, url->get_ref<const std::string&>(), false));
  const json* model = json_member(json_member(skin_entry, "metadata"), "model");
  return skin_answer(text, std::move(skin), model != nullptr && *model == "slim");
}

}  // namespace tolm::skins
