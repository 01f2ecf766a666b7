// Offline profiles: the rules for the name a player types and the identity derived from it.
// Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::accounts {

// Nothing when the name is 3 to 16 bytes, each an ASCII letter, an ASCII digit or "_";
// otherwise "Use 3–16 letters, numbers or underscores." (with an en dash).
Status check_offline_name(std::string_view name);

// True when two profile names count as the same: the same byte length and equal when ASCII
// letters are compared without case. Other bytes compare exactly.
bool same_profile_name(std::string_view a, std::string_view b);

// The offline UUID of a name: the MD5 digest of "OfflinePlayer:" followed by the name's bytes
// (no namespace), marked as version 3 with the RFC 4122 variant, hyphenated in lower case.
// offline_uuid("Notch") is "b50ad385-829d-3141-a216-7e7d7539ba7f"; letter case matters.
std::string offline_uuid(std::string_view name);

}  // namespace tolm::accounts
