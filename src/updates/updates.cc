#include "updates/updates.h"

#include <string>

#include "accounts/build_configuration.h"
#include "base/json_member.h"
#include "base/not_built.h"

namespace tolm::updates {
namespace {

std::string endpoint_of(const nlohmann::json& config) {
  return accounts::build_config_text(config, {"updates", "endpoint"});
}

// The key as the configuration holds it: nothing when it is missing or not a text.
const nlohmann::json* public_key_of(const nlohmann::json& config) {
  const nlohmann::json* key = json_member(json_member(config, "updates"), "publicKey");
  return key != nullptr && key->is_string() ? key : nullptr;
}

}  // namespace

Result<nlohmann::json> check_update(const Updates& updates) {
  const nlohmann::json build_config = updates.build_config();
  if (endpoint_of(build_config).empty() ||
      accounts::build_config_text(build_config, {"updates", "publicKey"}).empty()) {
    return fail(kUpdatesNotConfigured);
  }
  return not_built();
}

Result<nlohmann::json> install_update(const Updates& updates, model::Core& core) {
  if (core.busy.load() || core.running.with([](const auto& running) { return !running.empty(); })) {
    return fail(kUpdateBlocked);
  }
  const nlohmann::json build_config = updates.build_config();
  const nlohmann::json* key = public_key_of(build_config);
  if (key == nullptr) return fail(kSigningKeyMissing);
  if (key->get_ref<const std::string&>().empty()) return fail(kSigningKeyEmpty);
  // An empty text is no absolute address, the first thing the feed check asks of it.
  if (endpoint_of(build_config).empty()) return fail(kFeedUrlNotConfigured);
  return not_built();
}

}  // namespace tolm::updates
