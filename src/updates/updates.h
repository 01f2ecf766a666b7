// Self-update from the signed release feed: the page's commands check_update and install_update,
// which the shell routes beside dispatch. Both block on the network; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "model/core.h"
#include "platform/result.h"

namespace tolm::updates {

// {"available": false, "current": "1.9.0"}, or {"available": true, "version", "notes", "date"}.
// Fails with "Updates are not configured for this development build. A signed release feed is
// required." or "Couldn't reach TOLM's update feed. Check your connection and try again.". Does
// not touch Core.
Result<nlohmann::json> check_update();

// Saves the library and a recovery copy, downloads the update (emitting "update-progress") and
// hands it to the installer. Fails with "Finish current operations and close Minecraft before
// updating." while an operation or a game runs, "Signing key not configured" (no key) or
// "Signing key not configured." (an empty key), or "No update available".
Result<nlohmann::json> install_update(model::Core& core);

}  // namespace tolm::updates
