#include "content/project_page.h"

#include "content/content.h"
#include "content/curseforge_key.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "network/fetch.h"

namespace tolm::content {
using nlohmann::json;

Result<json> project_details(const Content& content, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(text_member(args, "id").value_or("")));
  TOLM_ASSIGN_OR_RETURN(const std::string provider, read_provider(args));
  if (provider == kCurseforge) {
    TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, "/mods/" + id));
    return curseforge_project_page(member(reply, "data"), id, member(args, "kind"));
  }
  const std::string url = std::string(MODRINTH_API_BASE) + "/project/" + id;
  TOLM_ASSIGN_OR_RETURN(const json project, network::fetch_json(content.http, url, std::nullopt, {}));
  return modrinth_project_page(project, id);
}

}  // namespace tolm::content
