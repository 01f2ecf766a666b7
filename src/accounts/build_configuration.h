// The build configuration: one JSON object compiled into the program that holds what differs
// between builds and is never typed by the user (the Microsoft sign-in client identifier, the
// support links, the signed release feed, optionally a CurseForge API key). Nothing writes it
// at run time and no file or setting overrides it.
//
// Readers parse it at the moment they need a value (nothing is cached) and read a key only when
// it holds a JSON text: a missing key, a missing parent object or a value of any other type
// reads as the empty text. Every function here is pure and may be called from any thread.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::accounts {

// The text compiled into this build, byte for byte as the configuration file holds it.
std::string_view embedded_build_configuration();

// The parsed configuration text. A text that is not JSON is a programming fault (the build
// checks the embedded text): the process stops with "valid build configuration".
nlohmann::json parse_build_configuration(std::string_view text);

// parse_build_configuration(embedded_build_configuration()).
nlohmann::json build_config();

// The text at the key path ({"support", "email"}), or "" when any key on the way is missing,
// a parent is not an object or the value is not a JSON text.
std::string build_config_text(const nlohmann::json& config, std::initializer_list<std::string_view> keys);

// The flags the snapshot shows under "configuration": {"discord", "microsoft", "updates"}.
// discord is false exactly when the invite text contains "REPLACE_ME" (a missing invite reads
// as "" and gives true); microsoft is true when the sign-in client identifier is not empty;
// updates is true when the release-feed endpoint is not empty.
nlohmann::json snapshot_configuration(const nlohmann::json& config);

// The client identifier the interactive sign-in needs, or, when it is empty, "Microsoft sign-in
// isn't configured in this build. You can use an Offline Profile meanwhile.". (The session
// refresh sends build_config_text(config, {"microsoftClientId"}) as it is, even when empty.)
Result<std::string> sign_in_client_id(const nlohmann::json& config);

// The build's CurseForge API key with white space trimmed from both ends; "" when the build has
// none, and then the user's key in the credential store is used.
std::string build_curseforge_key(const nlohmann::json& config);

}  // namespace tolm::accounts
