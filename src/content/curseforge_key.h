// The CurseForge API key and the requests that carry it. The key in use is the build's own when
// its configuration has one, else the user's, kept only in the credential store; both are read
// afresh at every call, so a key the user saves is used by the next request. The key goes out
// only in the "x-api-key" header of requests to the CurseForge API (the client drops it when a
// redirect leaves that host) and never into a reply, an event, a log or a file. Every call
// blocks on the credential store and the network; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/platform_texts.h"
#include "base/result.h"
#include "content/content_services.h"
#include "network/https_client.h"

namespace tolm::content {

inline constexpr const char* kCurseforgeNotConnected =
    "CurseForge isn't connected. Add an API key in Settings › Integrations.";
inline constexpr const char* kCredentialManagerUnavailable =
    platform_texts::text(platform_texts::kSecretStoreUnavailable);
inline constexpr const char* kKeyNotRemoved = "Could not remove the CurseForge key.";
inline constexpr const char* kKeyMisshapen = "That doesn't look like a CurseForge API key.";
inline constexpr const char* kKeyNotSaved = platform_texts::text(platform_texts::kKeyNotSaved);

// "CurseForge didn't accept this key. Check it at <console host>."
std::string key_refused_text();

// The build configuration's key, trimmed, when it is not empty; else the stored secret, as
// stored, when it reads and is not empty after trimming; else nothing. Store failures read as
// no key.
std::optional<std::string> curseforge_key(const Content& services);

// The extra headers of a CurseForge request, in this order: "x-api-key" = `key`, "Accept" =
// "application/json".
network::Headers curseforge_headers(std::string_view key);

// GET kCurseforgeApiBase + `path` (beginning with "/", query included) through fetch_json with
// curseforge_headers of the key. Fails with kCurseforgeNotConnected when there is no key
// (nothing is sent), or fetch_json's text.
Result<nlohmann::json> curseforge_request(const Content& services, std::string_view path);

// The op setCurseforgeKey: `key` trimmed; empty removes the stored key and answers
// {"curseforge": whether a key remains (the build's)}; else, when it is at most 200 bytes of
// U+0021..U+007E and CurseForge answers GET /games/432 sent with it, stores it and answers
// {"curseforge": true}. Fails with kCredentialManagerUnavailable (the store cannot be reached;
// nothing sent), kKeyNotRemoved, kKeyMisshapen (nothing sent), key_refused_text() for any
// failure of the test request, or kKeyNotSaved. A failure leaves the stored key as it was.
Result<nlohmann::json> set_curseforge_key(const Content& services, std::string_view key);

// The op discoverProviders: {"curseforge": whether curseforge_key gives a key, "modrinth": true}.
nlohmann::json content_providers(const Content& services);

}  // namespace tolm::content
