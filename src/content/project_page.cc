/*
 * Serves one project's page by checking the id, then choosing the provider's row and calling
 * through it, so a bad id is reported before an unknown provider.
 */
#include "content/project_page.h"

#include "content/content.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"

namespace tolm::content {
using nlohmann::json;

Result<json> project_details(const Content& content, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(text_member(args, "id").value_or("")));
  TOLM_ASSIGN_OR_RETURN(const ProviderOps* provider, read_provider_ops(args));
  return provider->project_page(content, id, member(args, "kind"));
}

}  // namespace tolm::content
