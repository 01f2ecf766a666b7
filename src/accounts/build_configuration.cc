#include "accounts/build_configuration.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "base/json_member.h"
#include "base/utf8.h"

namespace tolm::accounts {
namespace generated {
// Written by tolm_embed_build_configuration from the configured file.
extern const char kBuildConfiguration[];
extern const std::size_t kBuildConfigurationSize;
}  // namespace generated

std::string_view embedded_build_configuration() {
  return std::string_view(generated::kBuildConfiguration, generated::kBuildConfigurationSize);
}

nlohmann::json parse_build_configuration(std::string_view text) {
  nlohmann::json config = nlohmann::json::parse(text, nullptr, false);
  if (config.is_discarded()) {
    std::fputs("valid build configuration\n", stderr);
    std::abort();
  }
  return config;
}

nlohmann::json build_config() { return parse_build_configuration(embedded_build_configuration()); }

std::string build_config_text(const nlohmann::json& config, std::initializer_list<std::string_view> keys) {
  const nlohmann::json* value = &config;
  for (const std::string_view key : keys) value = json_member(value, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : "";
}

nlohmann::json snapshot_configuration(const nlohmann::json& config) {
  return {
      {"discord", build_config_text(config, {"support", "discordInviteUrl"}).find("REPLACE_ME") == std::string::npos},
      {"microsoft", !build_config_text(config, {"microsoftClientId"}).empty()},
      {"updates", !build_config_text(config, {"updates", "endpoint"}).empty()},
  };
}

Result<std::string> sign_in_client_id(const nlohmann::json& config) {
  std::string id = build_config_text(config, {"microsoftClientId"});
  if (id.empty()) {
    return fail("Microsoft sign-in isn't configured in this build. You can use an Offline Profile meanwhile.");
  }
  return id;
}

std::string build_curseforge_key(const nlohmann::json& config) {
  return std::string(trim_white_space(build_config_text(config, {"curseforgeApiKey"})));
}

}  // namespace tolm::accounts
