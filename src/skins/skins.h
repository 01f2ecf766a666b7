// Skins and capes: the account's skin image, the saved look of the skin studio and the skin
// packs built from it, uploads, capes, skin files and player lookups, and the wardrobe. Every
// call takes the skin services first, blocks (files, and the skin services over the network)
// and answers one JSON value or one failure text that the dispatcher passes on unchanged. Any
// thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/result.h"

namespace tolm::skins {

// What skins and capes work with: the shared HTTPS client of the skin services and the clock of
// their caches. Built once by the program; everything referred to outlives it.
struct Skins {
  network::SharedClient& http;
  const platform::Clock& clock;
};

// The account's skin image for the page.
Result<nlohmann::json> account_skin(const Skins& skins, model::Core& core, std::string_view account_id);

// The saved look, or none. Fails with "Could not read saved look." or "The saved look is damaged.
// Choose a skin again.".
Result<std::optional<nlohmann::json>> read_skin_look(const Skins& skins, model::Core& core);

// Saves the look ({skin, variant, cape} of `args`) and rebuilds the skin packs.
Result<nlohmann::json> save_skin_look(const Skins& skins, model::Core& core, const nlohmann::json& args);

// Rebuilds every game's skin pack.
Status sync_skin_packs(const Skins& skins, model::Core& core);

// Uploads {skin, variant} of `args` to the selected player's profile. Fails with "Could not
// prepare upload." or "Skin upload failed. Check your connection." among others.
Result<nlohmann::json> upload_skin(const Skins& skins, model::Core& core, const nlohmann::json& args);

// Shows the cape (empty: hides it). Fails with "This cape is not owned by your selected
// account." or "Cape update failed. Check your connection." among others.
Result<nlohmann::json> apply_cape(const Skins& skins, model::Core& core, std::string_view cape_id);

// A PNG skin file. Fails with "Choose a PNG skin image." or "Could not open this skin image."
// among others.
Result<nlohmann::json> import_skin_file(const Skins& skins, std::string_view path);

// A player's skin by name or official texture link. Fails with "Enter a 3–16 character Minecraft
// player name or an official texture URL." among others.
Result<nlohmann::json> lookup_player_skin(const Skins& skins, std::string_view input);

// The wardrobe of the selected Microsoft account.
Result<nlohmann::json> load_wardrobe(const Skins& skins, model::Core& core);

}  // namespace tolm::skins
