// Reading the answers of the sign-in services (Microsoft's token endpoint, Xbox Live, XSTS and
// the Minecraft services) into a JSON value or the one message the player sees, with the
// bracketed codes that support can recognise; and the two readings of the Minecraft answers
// that an account keeps: its access label and its capes. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_member.h"
#include "base/result.h"

namespace tolm::accounts {

// The labels of the services as the player sees them in messages.
inline constexpr std::string_view kMicrosoftLabel = "Microsoft";
inline constexpr std::string_view kXboxLabel = "Xbox";
inline constexpr std::string_view kXstsLabel = "XSTS";
inline constexpr std::string_view kMinecraftLabel = "Minecraft";
inline constexpr std::string_view kEntitlementsLabel = "Entitlements";
inline constexpr std::string_view kProfileLabel = "Profile";

// The access labels an account can have.
inline constexpr const char* kJavaEdition = "Java Edition";
inline constexpr const char* kXboxGamePass = "Xbox Game Pass";
inline constexpr const char* kJavaProfile = "Java profile";

// The most capes an account keeps.
inline constexpr size_t kMaxCapes = 32;

// One answer of a sign-in service: its status and its body parsed as JSON, or nothing when the
// body could not be read or is not JSON.
struct AuthAnswer {
  uint16_t status = 0;
  std::optional<nlohmann::json> body;
};

// The body of a 2xx answer (a JSON null counts as none: "Invalid <label> sign-in response."),
// else the message for the status: any 429 limits sign-in attempts ([RATE_LIMITED]); then the
// Microsoft error table, the Minecraft login refusals (401, 403), the XSTS table by the
// absolute `XErr` value (a non-negative JSON integer, or decimal digits with an optional "+"
// that fit 64 bits), and otherwise "<label> service returned HTTP <status>. ...".
Result<nlohmann::json> read_auth_response(const AuthAnswer& answer, std::string_view label);

// "Java Edition" when the profile exists and an item of `entitlements` (its `items`, each one's
// `name` when text) is "product_minecraft" or "game_minecraft"; else "Xbox Game Pass" when a
// name contains "game_pass"; else "Java profile". Without a profile, fails with the
// JAVA_PROFILE_MISSING message when either kind of item is there, else MINECRAFT_ACCESS_MISSING.
// `entitlements` may be null (the request failed): no items.
Result<std::string> check_entitlements(const nlohmann::json& entitlements, bool profile_exists);

// The names of the profile's capes (each entry of `capes` whose `alias` is text, "_" turned into
// " "), the ACTIVE ones first and otherwise in the answer's order, at most kMaxCapes.
std::vector<std::string> read_capes(const nlohmann::json& profile);

}  // namespace tolm::accounts
