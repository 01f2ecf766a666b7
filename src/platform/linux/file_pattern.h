// The file chooser's pattern for an extension; free of GTK so it can be checked on its own.
#pragma once

#include <string>
#include <string_view>

namespace tolm::platform::desktop {

// The chooser pattern of one extension, matching its letters in either case: "png" gives
// "*.[pP][nN][gG]". GTK 3 patterns are case-sensitive and would otherwise hide "hero.PNG".
std::string any_case_pattern(std::string_view extension);

}  // namespace tolm::platform::desktop
