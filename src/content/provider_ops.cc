/*
 * Maps a provider's name to its row of operations; the rows have static storage, so the returned
 * pointers are never freed.
 */
#include "content/provider_ops.h"

#include "content/provider.h"

namespace tolm::content {

Result<const ProviderOps*> read_provider_ops(const nlohmann::json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string provider, read_provider(args));
  return &provider_ops(provider);
}

const ProviderOps& provider_ops(std::string_view provider) {
  return provider == kCurseforge ? kCurseforgeOps : kModrinthOps;
}

}  // namespace tolm::content
