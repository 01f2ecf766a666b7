// discoverModpack: a Modrinth pack file downloaded into a folder of its own under cache/imports,
// for the import review to read. Nothing in a game changes.
#include <filesystem>
#include <optional>
#include <string>

#include "base/uuid.h"
#include "content/content.h"
#include "content/curseforge_reader.h"
#include "content/modrinth_reader.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "network/download.h"
#include "network/fetch.h"
#include "storage/path_safety.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kNoRunnableVersion = "This modpack has no Fabric or Quilt version TOLM can run.";
constexpr const char* kNoPackFile = "No pack file.";
constexpr const char* kNotAPackFile = "This modpack version isn't a Modrinth pack file.";
constexpr const char* kPackOutsideCdn = "The pack file is outside the Modrinth CDN.";

// The named version as it is, or the first release among the runnable ones (else the first).
Result<json> chosen_version(const Content& content, const std::string& project_id, const json& args) {
  if (const std::optional<std::string> version_text = text_member(args, "versionId")) {
    TOLM_ASSIGN_OR_RETURN(const std::string version_id, check_project_id(*version_text));
    return network::fetch_json(content.http, std::string(kModrinthApiBase) + "/version/" + version_id, std::nullopt,
                               {});
  }
  // A modpack's version list holds only the Fabric and Quilt versions, the loaders TOLM installs.
  TOLM_ASSIGN_OR_RETURN(const std::vector<json> versions,
                        modrinth_versions(content, project_id, std::nullopt, "modpack"));
  std::optional<json> version = find_release_version(versions);
  if (!version) return fail(kNoRunnableVersion);
  return std::move(*version);
}

}  // namespace

Result<json> download_modpack(const Content& content, model::Core& core, const json& args) {
  const std::optional<std::string> provider = text_member(args, "provider");
  if (provider && *provider != kModrinth) return fail(kCurseforgeModpackPlan);
  TOLM_ASSIGN_OR_RETURN(const std::string project_id, check_project_id(text_member(args, "id").value_or("")));
  TOLM_ASSIGN_OR_RETURN(const json version, chosen_version(content, project_id, args));
  const std::optional<ModrinthFile> file = primary_file(version);
  if (!file) return fail(kNoPackFile);

  if (!file->filename) return fail(kNoFilename);
  if (!file->filename->ends_with(".mrpack")) return fail(kNotAPackFile);
  if (!file->url) return fail(kNoFileUrl);
  if (!is_modrinth_cdn_url(*file->url)) return fail(kPackOutsideCdn);
  TOLM_ASSIGN_OR_RETURN(const fs::path name, storage::safe_relative_path(*file->filename));
  const fs::path target = core.layout().import_download(new_uuid_v4()) / name;
  if (!file->sha512) return fail(kMissingChecksum);

  const network::DownloadRequest request{.url = *file->url,
                                         .destination = target,
                                         .digest = *file->sha512,
                                         .kind = storage::DigestKind::kSha512,
                                         .size = file->size,
                                         .redirect_hosts = kModrinthOps.download_hosts};
  TOLM_TRY(network::download_verified(content.http, *core.files, core.links, request, core.cancel, {}));
  return json{{"path", target.string()}};
}

}  // namespace tolm::content
