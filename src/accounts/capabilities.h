// What each kind of account can do, as the snapshot shows it under "capabilities".
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tolm::accounts {

// Seven booleans: lan, offlineServers, onlineServers, ownership, personalSkin, realms and
// singleplayer. All are true for the kind "microsoft" (compared exactly); every other kind
// keeps only singleplayer, lan and offlineServers.
nlohmann::json account_capabilities(std::string_view kind);

}  // namespace tolm::accounts
