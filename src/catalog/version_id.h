// A game version from outside (the page, a catalog) placed into a request path. It must pass
// the path rules first and is then written as exactly one path segment, so that no character of
// it ("/", "?", "#", "%", ";") can reach another part of the request. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::catalog {

// `game_version` as one URL path segment: fails with the text of storage::safe_relative_path;
// otherwise every byte but the letters, digits and "-._~+" is percent-encoded ("%2F", "%23").
Result<std::string> version_path_segment(std::string_view game_version);

}  // namespace tolm::catalog
