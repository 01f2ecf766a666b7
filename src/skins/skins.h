// Skins and capes: the account's skin image, the saved look of the skin studio and the skin
// packs built from it, uploads, capes, skin files and player lookups, and the wardrobe. Every
// call blocks (files, and the skin services over the network) and answers one JSON value or one
// failure text that the dispatcher passes on unchanged. Any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "model/core.h"
#include "platform/result.h"
#include "skins/texture_png.h"
#include "skins/texture_text.h"

namespace tolm::skins {

// The account's skin image for the page.
Result<nlohmann::json> account_skin(model::Core& core, std::string_view account_id);

// The saved look, or none. Fails with "Could not read saved look." or "The saved look is damaged.
// Choose a skin again.".
Result<std::optional<nlohmann::json>> read_skin_look(model::Core& core);

// Saves the look ({skin, variant, cape} of `args`) and rebuilds the skin packs.
Result<nlohmann::json> save_skin_look(model::Core& core, const nlohmann::json& args);

// Rebuilds every game's skin pack.
Status sync_skin_packs(model::Core& core);

// Uploads {skin, variant} of `args` to the selected player's profile. Fails with "Could not
// prepare upload." or "Skin upload failed. Check your connection." among others.
Result<nlohmann::json> upload_skin(model::Core& core, const nlohmann::json& args);

// Shows the cape (empty: hides it). Fails with "This cape is not owned by your selected
// account." or "Cape update failed. Check your connection." among others.
Result<nlohmann::json> apply_cape(model::Core& core, std::string_view cape_id);

// A PNG skin file. Fails with "Choose a PNG skin image." or "Could not open this skin image."
// among others.
Result<nlohmann::json> import_skin_file(std::string_view path);

// A player's skin by name or official texture link. Fails with "Enter a 3–16 character Minecraft
// player name or an official texture URL." among others.
Result<nlohmann::json> lookup_player_skin(std::string_view input);

// The wardrobe of the selected Microsoft account.
Result<nlohmann::json> load_wardrobe(model::Core& core);

}  // namespace tolm::skins
