// The identity an offline profile is launched with so that the game's built-in default skin
// has the arm model of the saved look (the saved look itself replaces every default skin's
// texture). Pure; callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolm::accounts {

// From this resource-pack format on (1.19.3) the game gives a player without a skin one of
// eighteen default skins, floorMod(hashCode of the UUID, 18), the nine slim ones first; before
// it, the slim model when that hash code is odd.
inline constexpr std::uint64_t kEighteenDefaultSkinsFormat = 12;

// Returns the UUID whose default skin has the slim model exactly when `slim` is set, for a game
// of resource-pack format `pack_format` (as the skin pack build finds it), written hyphenated in
// lower case (also when nothing changed). When the model is wrong, byte 15 is changed by the
// exclusive or of the smallest number (1 to 255) that makes it right: under the parity rule
// that is always the flip of its lowest bit. A text that is not a UUID (hyphenated or 32 plain
// hexadecimal digits, either case) comes back as is.
std::string uuid_for_skin_model(std::string_view uuid, bool slim, std::uint64_t pack_format);

}  // namespace tolm::accounts
