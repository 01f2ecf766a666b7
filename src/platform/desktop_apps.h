// What the desktop knows of the applications installed for the user. Any thread.
#pragma once

#include <string>

namespace tolm::platform {

// Whether an application is set up to open links of `scheme` ("spotify"): the desktop has a
// default handler for it (on Linux, GIO's x-scheme-handler lookup over the XDG data and config
// folders). Never fails: an unreadable setup answers false.
bool has_uri_scheme_handler(const std::string& scheme);

}  // namespace tolm::platform
