#include "accounts/capabilities.h"

namespace tolm::accounts {

nlohmann::json account_capabilities(std::string_view kind) {
  const bool microsoft = kind == "microsoft";
  return {
      {"ownership", microsoft},     {"singleplayer", true},   {"lan", true},
      {"onlineServers", microsoft}, {"offlineServers", true}, {"realms", microsoft},
      {"personalSkin", microsoft},
  };
}

}  // namespace tolm::accounts
