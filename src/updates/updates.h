// Self-update from the signed release feed: the page's commands check_update and install_update,
// which the shell routes beside dispatch. Both read the update settings (`updates.endpoint`,
// `updates.publicKey`) from the build configuration of their services, at every call. This build
// has no update framework: once the settings are present, what would ask the feed answers
// "This part of TOLM isn't available in this build yet.". Any thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"

namespace tolm::updates {

// What the self-update works with: the shared HTTPS client of the feed and the download, the
// clock of its progress, and the build configuration, read anew at each call. Built once by the
// program; everything referred to outlives it.
struct Updates {
  network::SharedClient& http;
  const platform::Clock& clock;
  std::function<nlohmann::json()> build_config;
};

inline constexpr const char* kUpdatesNotConfigured =
    "Updates are not configured for this development build. A signed release feed is required.";
inline constexpr const char* kUpdateBlocked = "Finish current operations and close Minecraft before updating.";
inline constexpr const char* kSigningKeyMissing = "Signing key not configured";
inline constexpr const char* kSigningKeyEmpty = "Signing key not configured.";
inline constexpr const char* kFeedUrlNotConfigured = "Feed URL is not configured.";

// {"available": false, "current": "1.9.0"}, or {"available": true, "version", "notes", "date",
// "current"}. Fails with kUpdatesNotConfigured while the endpoint or the key is missing, not a
// text or empty. Does not touch Core.
Result<nlohmann::json> check_update(const Updates& updates);

// Refuses with kUpdateBlocked while Core is busy or a game runs, before anything else; then
// kSigningKeyMissing (no key, or one that is not a text), kSigningKeyEmpty (an empty key), or
// kFeedUrlNotConfigured (a missing, non-text or empty endpoint). Takes no lock but the running
// map's, for its test.
Result<nlohmann::json> install_update(const Updates& updates, model::Core& core);

}  // namespace tolm::updates
