/*
 * Answers the module's five entry points with not_built() alone: the arguments stay unnamed and
 * unread, so no list is touched, no server is contacted and callers get that one result.
 */
#include "servers/servers.h"

#include "base/not_built.h"

namespace tolm::servers {

Result<ServerAddress> parse_server_address(std::string_view) { return not_built(); }
Result<nlohmann::json> list_servers(const Servers&, model::Core&) { return not_built(); }
Result<nlohmann::json> add_server(const Servers&, model::Core&, std::string_view, std::string_view) {
  return not_built();
}
Result<nlohmann::json> remove_server(const Servers&, model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> ping_servers(const Servers&, const std::vector<std::string>&) { return not_built(); }

}  // namespace tolm::servers
