#include "accounts/auth_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolm::accounts {
namespace {

using nlohmann::json;

constexpr const char* kRejected =
    "Xbox authorization was declined. Check your Xbox profile, region and Microsoft family settings. [XSTS_REJECTED]";
constexpr const char* kCodeExpired =
    "That sign-in link was already used or timed out. Start sign-in again. [MICROSOFT_CODE_EXPIRED]";
constexpr const char* kSessionExpired =
    "Your Microsoft session expired or was signed out elsewhere. Sign in again. [MICROSOFT_SESSION_EXPIRED]";
constexpr const char* kAppRejected =
    "Microsoft rejected TOLM's app registration for this request. Update TOLM; if it keeps happening, report it from "
    "Help. [MICROSOFT_APP_REJECTED]";
constexpr const char* kConsent = "Microsoft needs you to approve TOLM again. Sign in again. [MICROSOFT_CONSENT]";
constexpr const char* kJavaProfileMissing =
    "Minecraft access was found, but no Java profile exists. Set up your Java username at minecraft.net (or open the "
    "official launcher once), then sign in again. [JAVA_PROFILE_MISSING]";
constexpr const char* kAccessMissing =
    "Minecraft Java Edition wasn't found on this account. Use the Microsoft account that owns Java Edition or has Xbox "
    "Game Pass. [MINECRAFT_ACCESS_MISSING]";

std::string token_rejected(int status) {
  return "Microsoft sign-in returned HTTP " + std::to_string(status) +
         ". Sign in again; if it keeps happening, report it from Help. [MICROSOFT_TOKEN_REJECTED]";
}

std::string login_rejected(int status) {
  return "Microsoft and Xbox accepted your account, but Minecraft's login service refused it (HTTP " +
         std::to_string(status) +
         "). Wait a few minutes and sign in again; if it keeps happening, report it from Help. "
         "[MINECRAFT_LOGIN_REJECTED]";
}

std::string message_of(uint16_t status, std::optional<json> body, std::string_view label) {
  const Result<json> read = read_auth_response({status, std::move(body)}, label);
  return read.ok() ? "(ok) " + read->dump() : read.error();
}

json parsed(std::string_view text) { return json::parse(text); }

TEST(ReadAuthResponse, SuccessNeedsAJsonBody) {
  EXPECT_EQ(message_of(200, json{{"Token", "t"}}, "Xbox"), R"((ok) {"Token":"t"})");
  EXPECT_EQ(message_of(204, json::array(), "Profile"), "(ok) []");
  for (const char* label : {"Microsoft", "Xbox", "XSTS", "Minecraft", "Entitlements", "Profile"}) {
    EXPECT_EQ(message_of(200, std::nullopt, label), "Invalid " + std::string(label) + " sign-in response.");
    EXPECT_EQ(message_of(200, json(nullptr), label), "Invalid " + std::string(label) + " sign-in response.");
    EXPECT_EQ(
        message_of(429, json{{"error", "invalid_grant"}, {"XErr", 2148916233}}, label),
        std::string(label) + " is limiting sign-in attempts right now. Wait a minute, then try again. [RATE_LIMITED]");
  }
}

TEST(ReadAuthResponse, MicrosoftErrorTable) {
  struct Case {
    uint16_t status;
    std::optional<json> body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {400, parsed(R"({"error":"invalid_grant","error_description":"AADSTS70000: The code was used."})"), kCodeExpired},
      {400, parsed(R"({"error":"invalid_grant","error_description":"AADSTS54005: already redeemed"})"), kCodeExpired},
      {400, parsed(R"({"error":"invalid_grant","error_description":"AADSTS70008: expired"})"), kSessionExpired},
      {400, parsed(R"({"error":"invalid_grant"})"), kSessionExpired},
      {400, parsed(R"({"error":"invalid_client"})"), kAppRejected},
      {401, parsed(R"({"error":"invalid_request"})"), kAppRejected},
      {400, parsed(R"({"error":"unauthorized_client"})"), kAppRejected},
      {400, parsed(R"({"error":"consent_required"})"), kConsent},
      {400, parsed(R"({"error":"interaction_required"})"), kConsent},
      {400, parsed(R"({"error":"temporarily_unavailable"})"), token_rejected(400)},
      {503, std::nullopt, token_rejected(503)},
      {400, parsed(R"({"error":7,"error_description":"AADSTS70000"})"), token_rejected(400)},
      {302, parsed(R"({"error":"invalid_grant","error_description":7})"), kSessionExpired},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of(c.status, c.body, "Microsoft"), c.expected) << (c.body ? c.body->dump() : "no body");
  }
}

TEST(ReadAuthResponse, MinecraftLoginRefusals) {
  EXPECT_EQ(message_of(403, parsed(R"({"errorMessage":"Invalid app registration, see https://aka.ms/AppRegInfo"})"),
                       "Minecraft"),
            "Minecraft's login service hasn't approved this TOLM build yet. Update TOLM to the latest version. "
            "[MINECRAFT_APP_NOT_APPROVED]");
  EXPECT_EQ(message_of(401, parsed(R"({"error":"INVALID APP REGISTRATION"})"), "Minecraft"),
            "Minecraft's login service hasn't approved this TOLM build yet. Update TOLM to the latest version. "
            "[MINECRAFT_APP_NOT_APPROVED]");
  // errorMessage wins over error when it is text.
  EXPECT_EQ(message_of(403, parsed(R"({"errorMessage":"Forbidden","error":"app registration"})"), "Minecraft"),
            login_rejected(403));
  EXPECT_EQ(message_of(401, std::nullopt, "Minecraft"), login_rejected(401));
  EXPECT_EQ(message_of(500, std::nullopt, "Minecraft"),
            "Minecraft service returned HTTP 500. Check your connection and try again later.");
  EXPECT_EQ(message_of(403, std::nullopt, "Profile"),
            "Profile service returned HTTP 403. Check your connection and try again later.");
  EXPECT_EQ(message_of(401, parsed(R"({"XErr":2148916233})"), "Xbox"),
            "Xbox service returned HTTP 401. Check your connection and try again later.");
}

TEST(ReadAuthResponse, XstsTableByAbsoluteXErr) {
  const std::string no_profile =
      "This Microsoft account has no Xbox profile yet. Sign in once at xbox.com to create one (it's free), then try "
      "again. [XSTS_NO_XBOX_PROFILE]";
  const std::string child =
      "This is a child account. An adult must add it to a Microsoft family at account.microsoft.com/family before it "
      "can play. [XSTS_CHILD_ACCOUNT]";
  const std::string adult =
      "This account needs adult verification on the Xbox page. Complete it at xbox.com, then sign in again. "
      "[XSTS_ADULT_VERIFICATION]";
  struct Case {
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"XErr":2148916227})",
       "This account is banned from Xbox services, so it can't sign in to Minecraft. [XSTS_BANNED]"},
      {R"({"XErr":2148916229})",
       "Online play is turned off for this account in Microsoft Family settings. A parent can allow it at "
       "account.microsoft.com/family. [XSTS_FAMILY_BLOCKED]"},
      {R"({"XErr":2148916233})", no_profile},
      {R"({"XErr":2148916234})",
       "Xbox needs you to accept its terms first. Sign in once at xbox.com, then try again. [XSTS_TERMS]"},
      {R"({"XErr":2148916235})", "Xbox Live isn't available in this account's country or region. [XSTS_REGION]"},
      {R"({"XErr":2148916236})", adult},
      {R"({"XErr":2148916237})", adult},
      {R"({"XErr":2148916238})", child},
      {R"({"XErr":"2148916238"})", child},
      {R"({"XErr":"+2148916233"})", no_profile},
      {R"({"XErr":2148916228})", kRejected},
      {R"({"XErr":2148916230})", kRejected},
      {R"({"XErr":2148916231})", kRejected},
      {R"({"XErr":2148916232})", kRejected},
      {R"({"XErr":11})", kRejected},  // an offset from the first code is not a code
      {R"({"XErr":-2148916233})", kRejected},
      {R"({"XErr":2148916233.0})", kRejected},
      {R"({"XErr":"2148916233 "})", kRejected},
      {R"({"XErr":"++2148916233"})", kRejected},
      {R"({"XErr":"+"})", kRejected},
      {R"({"XErr":"0x80048823"})", kRejected},
      {R"({"XErr":"18446744073709551616"})", kRejected},  // one past 64 bits
      {R"({"XErr":18446744073709551616})", kRejected},
      {R"({"XErr":null})", kRejected},
      {R"({"Message":"no XErr"})", kRejected},
      {R"([2148916233])", kRejected},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(401, parsed(c.body), "XSTS"), c.expected) << c.body;
  EXPECT_EQ(message_of(401, std::nullopt, "XSTS"), kRejected);
  EXPECT_EQ(message_of(500, parsed(R"({"XErr":2148916233})"), "XSTS"), no_profile);
}

TEST(CheckEntitlements, LabelsAndMissingProfiles) {
  const auto items = [](std::vector<json> names) {
    json list = json::array();
    for (json& name : names) list.push_back({{"name", std::move(name)}});
    return json{{"items", list}};
  };
  struct Case {
    json entitlements;
    bool profile;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {items({"product_minecraft", "game_minecraft"}), true, kJavaEdition},
      {items({"game_minecraft"}), true, kJavaEdition},
      {items({"product_game_pass_pc", "product_minecraft"}), true, kJavaEdition},
      {items({"product_game_pass_ultimate"}), true, kXboxGamePass},
      {items({"product_minecraft_bedrock"}), true, kJavaProfile},
      {items({7, "PRODUCT_MINECRAFT"}), true, kJavaProfile},
      {json(nullptr), true, kJavaProfile},  // the entitlements request failed
      {json{{"items", "product_minecraft"}}, true, kJavaProfile},
      {items({"product_minecraft"}), false, kJavaProfileMissing},
      {items({"product_game_pass_pc"}), false, kJavaProfileMissing},
      {items({}), false, kAccessMissing},
      {json(nullptr), false, kAccessMissing},
  };
  for (const Case& c : cases) {
    const Result<std::string> label = check_entitlements(c.entitlements, c.profile);
    EXPECT_EQ(label.ok() ? *label : label.error(), c.expected) << c.entitlements.dump() << " " << c.profile;
  }
}

TEST(ReadCapes, ActiveFirstAtMostThirtyTwo) {
  json capes = json::array();
  for (int i = 0; i < 40; ++i) {
    capes.push_back({{"id", std::to_string(i)}, {"state", "INACTIVE"}, {"alias", "Cape_" + std::to_string(i)}});
  }
  capes[17]["state"] = "ACTIVE";
  capes[35]["state"] = "ACTIVE";
  capes[3]["alias"] = nullptr;  // no text alias: left out
  const std::vector<std::string> names = read_capes({{"capes", capes}});
  ASSERT_EQ(names.size(), 32u);
  EXPECT_EQ(names[0], "Cape 17");
  EXPECT_EQ(names[1], "Cape 35");
  EXPECT_EQ(names[2], "Cape 0");
  EXPECT_EQ(names[4], "Cape 2");
  EXPECT_EQ(names[31], "Cape 31");

  EXPECT_EQ(read_capes({{"capes", {{{"alias", "Migrator_Cape_"}, {"state", "ACTIVE"}}}}}),
            std::vector<std::string>{"Migrator Cape "});
  EXPECT_TRUE(read_capes({{"capes", "none"}}).empty());
  EXPECT_TRUE(read_capes(json::array()).empty());
}

}  // namespace
}  // namespace tolm::accounts
