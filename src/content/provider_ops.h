// What differs between the two content providers in each discovery flow, as one table with a row
// for Modrinth (modrinth_ops.cc) and one for CurseForge (curseforge_ops.cc). A flow chooses its
// row once, from the op's `provider` or a planned file's, and calls through it; what the flows
// share (the argument checks, the reply's shape, the cache) stays in the flow. Each operation
// pairs the provider's request with its reader (modrinth_reader.h, curseforge_reader.h). The rows
// are constant; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/categories.h"
#include "content/content_services.h"
#include "content/dependency_resolution.h"
#include "content/search.h"
#include "model/records.h"

namespace tolm::content {

struct ProviderOps {
  // kModrinth or kCurseforge: the page's and the manifest's name of the provider.
  std::string_view name;
  // The categories of `kind`, in the order the chips show them. Fails with the request's text.
  Result<std::vector<CategoryEntry>> (*categories)(const Content& content, std::string_view kind);
  // One page of hits for `request`. Fails with the request's text (CurseForge: also
  // kCurseforgeModpackSearch).
  Result<SearchHits> (*search)(const Content& content, const SearchRequest& request);
  // The page data of project `id` (an identifier that check_project_id let pass); `kind` is the
  // op's as it came. Fails with the request's text.
  Result<nlohmann::json> (*project_page)(const Content& content, const std::string& id, const nlohmann::json& kind);
  // The provider's objects of the versions of `id` that fit the game when one is given, in the
  // order the page lists them. Fails with the request's text (CurseForge: kChooseGameFirst
  // without a game).
  Result<std::vector<nlohmann::json>> (*versions)(const Content& content, std::string_view id,
                                                  const std::optional<model::Game>& game, std::string_view kind);
  // The ContentVersion record (versions.h) of one of those objects.
  nlohmann::json (*version_record)(const nlohmann::json& version);
  // Plans project `id` with its version or file `version_id` into the context
  // (dependency_resolution.h).
  Status (*plan)(PlanContext& context, std::string_view id, const std::optional<std::string>& version_id,
                 std::string_view kind, int depth);
  // The hosts its files may be downloaded from, every redirect included.
  std::span<const std::string_view> download_hosts;
};

extern const ProviderOps kModrinthOps;
extern const ProviderOps kCurseforgeOps;

// The row of the op's `provider` as read_provider reads it; fails with its text.
Result<const ProviderOps*> read_provider_ops(const nlohmann::json& args);

// The row of a provider's name: CurseForge's for kCurseforge, Modrinth's for any other text.
const ProviderOps& provider_ops(std::string_view provider);

}  // namespace tolm::content
