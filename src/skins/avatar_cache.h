// The avatar cache: one small file per Microsoft profile, cache/avatars/<32 hex digits>.json in
// the data directory, holding the profile's active skin as a PNG data URL with the address it
// came from and its arm model, so that the accounts page can show it without signing in again.
// It is only a cache: a reader that cannot use a file answers as if there were no picture.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"

namespace tolm::skins {

inline constexpr const char* kInvalidProfileId = "Invalid profile ID.";
inline constexpr const char* kProfileIdMissing = "Profile ID missing";
inline constexpr const char* kSkinHasNoTexture = "Skin has no texture.";
inline constexpr const char* kAccountNotFound = "Account not found.";

// data_dir/cache/avatars/<id>.json, the id as 32 lower-case hexadecimal digits whatever form
// (hyphenated or plain, either letter case) it is given in, so one profile has one file. Fails
// with kInvalidProfileId for a text that is not a UUID. Pure.
Result<std::filesystem::path> avatar_cache_path(const std::filesystem::path& data_dir, std::string_view profile_id);

// The first entry of a Minecraft profile's `skins` whose `state` is exactly "ACTIVE": the skin
// the player wears. None when `skins` is not an array or holds no such entry. Pure.
const nlohmann::json* active_skin(const nlohmann::json& profile);

// The arm model of a profile's skin entry: kSlim when its `variant` is exactly "SLIM", else
// (no entry included) kClassic. Pure.
const char* skin_variant(const nlohmann::json* skin);

}  // namespace tolm::skins
