// The identity an offline profile is launched with so that the game's built-in default skin
// has the arm model of the saved look (the saved look itself replaces every default skin's
// texture). Pure; callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tolm::accounts {

// The game gives a player without a skin the slim model when the Java hashCode of the UUID is
// odd. Returns the UUID whose hash parity matches `slim`, flipping the lowest bit of the last
// byte when it does not, written hyphenated in lower case (also when nothing changed). A text
// that is not a UUID (hyphenated or 32 plain hexadecimal digits, either case) comes back as is.
std::string uuid_for_skin_model(std::string_view uuid, bool slim);

}  // namespace tolm::accounts
