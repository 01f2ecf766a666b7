/*
 * Decides which CurseForge key is in force, and tests, stores or removes the user's own.
 * curseforge_key is the one lookup behind requests, the provider list and the answer after a
 * removal, so these agree on what counts as connected. set_curseforge_key goes in a fixed order:
 * reach the store, trim, check the shape, try the key on CurseForge, and only then write it.
 */
#include "content/curseforge_key.h"

#include <algorithm>

#include "accounts/build_configuration.h"
#include "accounts/saved_sign_in.h"
#include "base/utf8.h"
#include "content/provider.h"
#include "network/fetch.h"
#include "network/service_hosts.h"

namespace tolm::content {
namespace {

constexpr size_t kKeyLimit = 200;

// Spaces, control characters and line breaks fall outside the range, so an accepted key fits on
// one header line. Bytes above 0x7E fail whether char is signed or not. Empty text would pass,
// which is why set_curseforge_key handles it first.
bool has_key_shape(std::string_view key) {
  return key.size() <= kKeyLimit && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

nlohmann::json connected_reply(bool curseforge) { return {{"curseforge", curseforge}}; }

Result<nlohmann::json> remove_key(const Content& services) {
  const platform::CredentialOutcome removed = services.credentials.remove(accounts::curseforge_key_entry());
  // A missing entry counts as removed, so clearing the key twice gives the same answer.
  if (removed != platform::CredentialOutcome::kOk && removed != platform::CredentialOutcome::kMissing) {
    return fail(kKeyNotRemoved);
  }
  return connected_reply(curseforge_key(services).has_value());
}

}  // namespace

std::string key_refused_text() {
  return "CurseForge didn't accept this key. Check it at " + std::string(network::kCurseforgeConsoleHost) + ".";
}

std::optional<std::string> curseforge_key(const Content& services) {
  std::string built_in = accounts::build_curseforge_key(services.build_config());
  if (!built_in.empty()) return built_in;
  platform::SecretRead stored = services.credentials.read(accounts::curseforge_key_entry());
  if (stored.outcome != platform::CredentialOutcome::kOk || trim_white_space(stored.secret).empty()) {
    return std::nullopt;
  }
  // A member of a local is not moved implicitly on return; without std::move the secret would be
  // copied.
  return std::move(stored.secret);
}

network::Headers curseforge_headers(std::string_view key) {
  return {{"x-api-key", std::string(key)}, {"Accept", "application/json"}};
}

Result<nlohmann::json> curseforge_request(const Content& services, std::string_view path) {
  const std::optional<std::string> key = curseforge_key(services);
  if (!key) return fail(kCurseforgeNotConnected);
  return network::fetch_json(services.http, std::string(kCurseforgeApiBase) + std::string(path), std::nullopt,
                             curseforge_headers(*key));
}

Result<nlohmann::json> set_curseforge_key(const Content& services, std::string_view key) {
  // Only reaching the store matters here; what the entry holds now is not needed.
  if (services.credentials.read(accounts::curseforge_key_entry()).outcome ==
      platform::CredentialOutcome::kUnavailable) {
    return fail(kCredentialManagerUnavailable);
  }
  const std::string trimmed(trim_white_space(key));
  if (trimmed.empty()) return remove_key(services);
  if (!has_key_shape(trimmed)) return fail(kKeyMisshapen);

  // Whatever went wrong (a refused key, no network, a rate limit), the user learns only that the
  // key did not work: the fetch's own text would point away from the key.
  const std::string test_url = std::string(kCurseforgeApiBase) + "/games/" + std::to_string(kCurseforgeGameId);
  // The candidate goes straight into the header: curseforge_request would send the key already in
  // force and so test the wrong one.
  if (!network::fetch_json(services.http, test_url, std::nullopt, {{"x-api-key", trimmed}}).ok()) {
    return fail(key_refused_text());
  }
  if (services.credentials.store(accounts::curseforge_key_entry(), trimmed) != platform::CredentialOutcome::kOk) {
    return fail(kKeyNotSaved);
  }
  return connected_reply(true);
}

nlohmann::json content_providers(const Content& services) {
  return {{"curseforge", curseforge_key(services).has_value()}, {"modrinth", true}};
}

}  // namespace tolm::content
