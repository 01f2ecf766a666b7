// The page's end of the bridge, injected at document start into the top frame of our own origin.
#pragma once

#include <string>
#include <string_view>

namespace tolm::platform::desktop {

// The script message handler the bridge posts to; every frame can see it, so the native side
// answers only messages that carry the current load's token.
inline constexpr char kBridgeHandler[] = "tolm";
// The page-world function the event queue calls with a batch [[event, payload], ...].
inline constexpr char kEventSink[] = "__TOLM_EVENTS__";

// The script defining window.__TOLM__, with `token` (hex) kept inside its closure;
// `reloaded_after_crash` becomes its member reloadedAfterCrash.
std::string bridge_script(std::string_view token, bool reloaded_after_crash);

}  // namespace tolm::platform::desktop
