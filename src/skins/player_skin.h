// The skin of any Minecraft player, by player name through the public name-lookup and session
// profile services, or straight from an official texture address. Nothing is stored.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/json_member.h"

namespace tolm::skins {

inline constexpr const char* kEnterPlayerOrTexture =
    "Enter a 3–16 character Minecraft player name or an official texture URL.";
inline constexpr const char* kPlayerNotFound = "Player not found.";
inline constexpr const char* kInvalidProfileIdentifier = "Invalid profile identifier.";
inline constexpr const char* kNoSkinTexture = "This player has no skin texture.";
inline constexpr const char* kInvalidTextureMetadata = "Invalid texture metadata.";
inline constexpr const char* kNoSkinFound = "No skin found.";
inline constexpr const char* kOnlineTextureName = "Online texture";

inline constexpr std::string_view kNameLookupUrl = "https://api.mojang.com/users/profiles/minecraft/";
inline constexpr std::string_view kSessionProfileUrl = "https://sessionserver.mojang.com/session/minecraft/profile/";

// True for 3 to 16 bytes, each an ASCII letter or digit or "_". Pure.
bool is_player_name(std::string_view name);

}  // namespace tolm::skins
