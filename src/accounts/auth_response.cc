/*
 * Turns the HTTP answers of the sign-in services into either a JSON body or a message the player
 * can act on. read_auth_response picks the wording by status and service label, handing refusals
 * to the helper for that service. check_entitlements and read_capes then interpret bodies that
 * were accepted. The functions share no state, so their results depend on the arguments alone.
 */
#include "accounts/auth_response.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/json_member.h"
#include "base/utf8.h"
#include "network/service_hosts.h"

namespace tolm::accounts {
namespace {

using nlohmann::json;

// The text member `key` of the body, else "".
std::string text_of(const std::optional<json>& body, const char* key) {
  const std::string* text = body ? json_text_member(*body, key) : nullptr;
  return text != nullptr ? *text : "";
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Goes by the OAuth error code first and by the description only within invalid_grant, where two
// AADSTS codes tell a spent sign-in link from an ended session. A missing body or an unknown error
// yields no match and ends at the last message, which carries just the HTTP status.
std::string microsoft_message(const AuthAnswer& answer) {
  const std::string error = text_of(answer.body, "error");
  const std::string description = text_of(answer.body, "error_description");
  if (error == "invalid_grant") {
    if (contains(description, "AADSTS70000") || contains(description, "AADSTS54005")) {
      return "That sign-in link was already used or timed out. Start sign-in again. [MICROSOFT_CODE_EXPIRED]";
    }
    return "Your Microsoft session expired or was signed out elsewhere. Sign in again. [MICROSOFT_SESSION_EXPIRED]";
  }
  if (error == "invalid_client" || error == "invalid_request" || error == "unauthorized_client") {
    return "Microsoft rejected TOLM's app registration for this request. Update TOLM; if it keeps happening, report "
           "it from Help. [MICROSOFT_APP_REJECTED]";
  }
  if (error == "consent_required" || error == "interaction_required") {
    return "Microsoft needs you to approve TOLM again. Sign in again. [MICROSOFT_CONSENT]";
  }
  return "Microsoft sign-in returned HTTP " + std::to_string(answer.status) +
         ". Sign in again; if it keeps happening, report it from Help. [MICROSOFT_TOKEN_REJECTED]";
}

std::string minecraft_refusal(const AuthAnswer& answer) {
  const std::string* message = answer.body ? json_text_member(*answer.body, "errorMessage") : nullptr;
  // The error member is consulted only when errorMessage is absent; an errorMessage that is
  // present but empty still wins and leads to the general refusal.
  const std::string reason = message != nullptr ? *message : text_of(answer.body, "error");
  // The reason is lowercased before the search, so the searched phrase must itself stay in lower
  // case.
  if (contains(ascii_lower(reason), "app registration")) {
    return "Minecraft's login service hasn't approved this TOLM build yet. Update TOLM to the latest version. "
           "[MINECRAFT_APP_NOT_APPROVED]";
  }
  return "Microsoft and Xbox accepted your account, but Minecraft's login service refused it (HTTP " +
         std::to_string(answer.status) +
         "). Wait a few minutes and sign in again; if it keeps happening, report it from Help. "
         "[MINECRAFT_LOGIN_REJECTED]";
}

// `XErr` as an unsigned 64-bit number: a non-negative JSON integer, or decimal digits after an
// optional "+"; nothing for anything else or a value past 64 bits.
std::optional<uint64_t> xerr_of(const std::optional<json>& body) {
  if (!body || !body->is_object()) return std::nullopt;
  const auto found = body->find("XErr");
  if (found == body->end()) return std::nullopt;
  // Unsigned is tested first because is_number_integer is also true for unsigned values, and
  // reading one above the int64 range as int64_t would turn it negative.
  if (found->is_number_unsigned()) return found->get<uint64_t>();
  if (found->is_number_integer()) {
    const auto value = found->get<int64_t>();
    return value >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(value)) : std::nullopt;
  }
  if (!found->is_string()) return std::nullopt;
  std::string_view text = found->get_ref<const std::string&>();
  // Just one plus is dropped: "+5" gives 5, "+" alone is empty and gives nothing, and "++5" fails
  // at the second plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. With
    // value 1844674407370955161, digit 5 gives a limit of 1844674407370955161 and is accepted,
    // reaching the 64-bit maximum; digit 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string xsts_message(const AuthAnswer& answer) {
  const std::string xbox(network::kXboxSite);
  const std::string family(network::kMicrosoftFamilySite);
  // An absent or unreadable code becomes 0, which no case uses, so it gets the default message.
  switch (xerr_of(answer.body).value_or(0)) {
    case 2148916227:
      return "This account is banned from Xbox services, so it can't sign in to Minecraft. [XSTS_BANNED]";
    case 2148916229:
      return "Online play is turned off for this account in Microsoft Family settings. A parent can allow it at " +
             family + ". [XSTS_FAMILY_BLOCKED]";
    case 2148916233:
      return "This Microsoft account has no Xbox profile yet. Sign in once at " + xbox +
             " to create one (it's free), then try again. [XSTS_NO_XBOX_PROFILE]";
    case 2148916234:
      return "Xbox needs you to accept its terms first. Sign in once at " + xbox + ", then try again. [XSTS_TERMS]";
    case 2148916235:
      return "Xbox Live isn't available in this account's country or region. [XSTS_REGION]";
    case 2148916236:
    case 2148916237:
      return "This account needs adult verification on the Xbox page. Complete it at " + xbox +
             ", then sign in again. [XSTS_ADULT_VERIFICATION]";
    case 2148916238:
      return "This is a child account. An adult must add it to a Microsoft family at " + family +
             " before it can play. [XSTS_CHILD_ACCOUNT]";
    default:
      return "Xbox authorization was declined. Check your Xbox profile, region and Microsoft family settings. "
             "[XSTS_REJECTED]";
  }
}

// The `name` texts of the entitlement answer's `items`.
std::vector<std::string> item_names(const json& entitlements) {
  std::vector<std::string> names;
  // A body of the wrong shape gives an empty list rather than an error, which check_entitlements
  // treats like an account with no matching product.
  if (!entitlements.is_object()) return names;
  const auto items = entitlements.find("items");
  if (items == entitlements.end() || !items->is_array()) return names;
  for (const json& item : *items) {
    if (const std::string* name = json_text_member(item, "name")) names.push_back(*name);
  }
  return names;
}

}  // namespace

Result<json> read_auth_response(const AuthAnswer& answer, std::string_view label) {
  const std::string name(label);
  if (answer.status >= 200 && answer.status <= 299) {
    // A success status without a usable body counts as a failure, so a caller that gets an ok
    // result holds a non-null JSON value.
    if (!answer.body || answer.body->is_null()) return fail("Invalid " + name + " sign-in response.");
    return *answer.body;
  }
  // Tested before the labels so that rate limiting reads the same for each service and is not
  // reported as a rejected account.
  if (answer.status == 429) {
    return fail(name + " is limiting sign-in attempts right now. Wait a minute, then try again. [RATE_LIMITED]");
  }
  if (label == kMicrosoftLabel) return fail(microsoft_message(answer));
  // Only 401 and 403 are refusals of the account here; a 500 from the same service falls through
  // to the general message at the end.
  if (label == kMinecraftLabel && (answer.status == 401 || answer.status == 403)) {
    return fail(minecraft_refusal(answer));
  }
  if (label == kXstsLabel) return fail(xsts_message(answer));
  return fail(name + " service returned HTTP " + std::to_string(answer.status) +
              ". Check your connection and try again later.");
}

// Java names outrank Game Pass names, and an existing profile is enough even when neither is
// found. For example, a list holding only "x_game_pass" gives kXboxGamePass with a profile and the
// JAVA_PROFILE_MISSING failure without one; an empty list gives kJavaProfile with a profile and
// MINECRAFT_ACCESS_MISSING without.
Result<std::string> check_entitlements(const json& entitlements, bool profile_exists) {
  const std::vector<std::string> names = item_names(entitlements);
  const bool java = std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return name == "product_minecraft" || name == "game_minecraft";
  });
  const bool pass =
      std::any_of(names.begin(), names.end(), [](const std::string& name) { return contains(name, "game_pass"); });
  if (profile_exists) {
    if (java) return std::string(kJavaEdition);
    return std::string(pass ? kXboxGamePass : kJavaProfile);
  }
  if (java || pass) {
    return fail("Minecraft access was found, but no Java profile exists. Set up your Java username at " +
                std::string(network::kMinecraftSite) +
                " (or open the official launcher once), then sign in again. [JAVA_PROFILE_MISSING]");
  }
  return fail(
      "Minecraft Java Edition wasn't found on this account. Use the Microsoft account that owns Java Edition or has "
      "Xbox Game Pass. [MINECRAFT_ACCESS_MISSING]");
}

// Collects active and other capes separately, each in the profile's order, then joins them. A
// missing or malformed capes member gives an empty list, and a cape without an alias text is
// skipped.
std::vector<std::string> read_capes(const json& profile) {
  std::vector<std::string> active;
  std::vector<std::string> others;
  const json* capes = json_member(profile, "capes");
  if (capes != nullptr && capes->is_array()) {
    for (const json& cape : *capes) {
      const std::string* alias = json_text_member(cape, "alias");
      if (alias == nullptr) continue;
      std::string name = *alias;
      // An alias such as "Cape_7" becomes "Cape 7".
      std::replace(name.begin(), name.end(), '_', ' ');
      const auto state = cape.find("state");
      // A cape with no state, or with one other than exactly "ACTIVE", is listed among the others.
      const bool is_active = state != cape.end() && *state == "ACTIVE";
      (is_active ? active : others).push_back(std::move(name));
    }
  }
  active.insert(active.end(), others.begin(), others.end());
  // Cutting after the join drops inactive capes from the end first, so an active cape is lost only
  // if the active ones alone exceed kMaxCapes.
  if (active.size() > kMaxCapes) active.resize(kMaxCapes);
  return active;
}

}  // namespace tolm::accounts
