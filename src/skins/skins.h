// Skins and capes: the account's skin image, the saved look of the skin studio and the skin
// packs built from it, uploads, capes, skin files and player lookups, and the wardrobe. Every
// call takes the skin services first, blocks (files, and the skin services over the network)
// and answers one JSON value or one failure text that the dispatcher passes on unchanged. Any
// thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "skins/avatar_cache.h"
#include "skins/builtin_cape.h"
#include "skins/pack_format.h"
#include "skins/pack_options.h"
#include "skins/player_skin.h"
#include "skins/skin_client.h"
#include "skins/skin_look.h"
#include "skins/skin_pack.h"
#include "skins/texture_png.h"
#include "skins/texture_text.h"
#include "skins/wardrobe.h"

namespace tolm::skins {

// What skins and capes work with: the shared HTTPS client, the clock of their caches and the
// limits of the skin clients built anew (one for each upload, cape or wardrobe operation, one
// for each request elsewhere). Built once by the program; everything referred to outlives it.
struct Skins {
  network::SharedClient& http;
  const platform::Clock& clock;
  SkinClientLimits skin_client{};
};

// accountSkin: the picture of the account with `account_id`: for a Microsoft account the `skin`
// of its avatar cache file, as it is there (null when the file is missing, unreadable or not
// JSON, or has no `skin`); for any other the saved look's `skin` when that is text, else null.
// Fails with kAccountNotFound, or kInvalidProfileId for a Microsoft account whose `uuid` is not
// a UUID. The state lock is held only to copy the account.
Result<nlohmann::json> account_skin(const Skins& skins, model::Core& core, std::string_view account_id);

// Refreshes the avatar cache file of `profile` (a Minecraft profile answer) from its first
// ACTIVE entry of `skins`: {skin (download_texture's data URL), url, variant ("slim" for the
// variant "SLIM", else "classic")}, pretty and atomic, downloaded only when the file's `url`
// differs. Without an active skin the file is deleted, any failure ignored. Fails with
// kProfileIdMissing, kInvalidProfileId, kSkinHasNoTexture, download_texture's or the writer's
// message; callers go on whatever it answers. Blocks on one request; any thread.
Status cache_profile_skin(const Skins& skins, model::Core& core, const nlohmann::json& profile);

// The saved look of the data directory (read_skin_look_file), or none.
Result<std::optional<nlohmann::json>> read_skin_look(const Skins& skins, model::Core& core);

// skinSave: write_skin_look into the data directory, then sync_skin_packs (its outcome
// ignored); answers the saved look.
Result<nlohmann::json> save_skin_look(const Skins& skins, model::Core& core, const nlohmann::json& args);

// Builds or refreshes the skin pack of one game (install_skin_pack) from the saved look. Without
// a look, or when its `skin` is not text, nothing is touched. Fails, writing nothing, with
// read_skin_look's, decode_png_data_url's or game_folder's message. The look's `cape` counts
// only as the boolean true.
Status build_skin_pack(const Skins& skins, model::Core& core, std::string_view game_id);

// Builds the pack of every game of the library, in library order, each failure passed over.
// The state lock is held only to copy the game ids. Always succeeds.
Status sync_skin_packs(const Skins& skins, model::Core& core);

// A PNG skin file. Fails with "Choose a PNG skin image." or "Could not open this skin image."
// among others.
Result<nlohmann::json> import_skin_file(const Skins& skins, std::string_view path);

// skinOnline: {name, skin, variant} of the input, trimmed of white space. A text starting
// "https://" is a texture address (download_texture as a skin; name kOnlineTextureName,
// classic); anything else must be a player name (is_player_name), looked up at the name service
// and then the session profile service, whose textures property names the skin. Fails with
// kEnterPlayerOrTexture (nothing sent), kPlayerNotFound, kInvalidProfileIdentifier,
// kNoSkinTexture, kInvalidTextureMetadata, kNoSkinFound or the skin client's messages.
Result<nlohmann::json> lookup_player_skin(const Skins& skins, std::string_view input);

}  // namespace tolm::skins
