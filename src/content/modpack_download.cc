// discoverModpack: a Modrinth pack file downloaded into a folder of its own under cache/imports,
// for the import review to read. Nothing in a game changes.
#include <filesystem>
#include <optional>
#include <string>

#include "base/uuid.h"
#include "content/content.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/version_file.h"
#include "network/download.h"
#include "network/fetch.h"
#include "storage/path_safety.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kCurseforgeModpacks = "CurseForge modpacks can't be installed by TOLM yet.";
constexpr const char* kNoRunnableVersion = "This modpack has no Fabric or Quilt version TOLM can run.";
constexpr const char* kNoPackFile = "No pack file.";
constexpr const char* kNoFilename = "No filename";
constexpr const char* kNotAPackFile = "This modpack version isn't a Modrinth pack file.";
constexpr const char* kNoFileUrl = "No file URL";
constexpr const char* kPackOutsideCdn = "The pack file is outside the Modrinth CDN.";
constexpr const char* kMissingChecksum = "Missing checksum";

// The versions of a modpack that run on a loader the launcher installs, in Modrinth's order.
Result<json> runnable_versions(const Content& content, const std::string& project_id) {
  const std::string url = std::string(MODRINTH_API_BASE) + "/project/" + project_id +
                          "/version?loaders=" + form_encode(R"(["fabric","quilt"])");
  TOLM_ASSIGN_OR_RETURN(const json versions, network::fetch_json(content.http, url, std::nullopt, {}));
  return versions.is_array() ? versions : json::array();
}

// The named version as it is, or the first release among the runnable ones (else the first).
Result<json> chosen_version(const Content& content, const std::string& project_id, const json& args) {
  if (const std::optional<std::string> version_text = text_member(args, "versionId")) {
    TOLM_ASSIGN_OR_RETURN(const std::string version_id, check_project_id(*version_text));
    return network::fetch_json(content.http, std::string(MODRINTH_API_BASE) + "/version/" + version_id, std::nullopt,
                               {});
  }
  TOLM_ASSIGN_OR_RETURN(const json versions, runnable_versions(content, project_id));
  if (versions.empty()) return fail(kNoRunnableVersion);
  for (const json& version : versions) {
    if (member(version, "version_type") == "release") return version;
  }
  return versions.front();
}

}  // namespace

Result<json> download_modpack(const Content& content, model::Core& core, const json& args) {
  const std::optional<std::string> provider = text_member(args, "provider");
  if (provider && *provider != kModrinth) return fail(kCurseforgeModpacks);
  TOLM_ASSIGN_OR_RETURN(const std::string project_id, check_project_id(text_member(args, "id").value_or("")));
  TOLM_ASSIGN_OR_RETURN(const json version, chosen_version(content, project_id, args));
  const std::optional<json> file = primary_file(version);
  if (!file) return fail(kNoPackFile);

  const std::optional<std::string> filename = text_member(*file, "filename");
  if (!filename) return fail(kNoFilename);
  if (!filename->ends_with(".mrpack")) return fail(kNotAPackFile);
  const std::optional<std::string> url = text_member(*file, "url");
  if (!url) return fail(kNoFileUrl);
  if (!is_modrinth_cdn_url(*url)) return fail(kPackOutsideCdn);
  TOLM_ASSIGN_OR_RETURN(const fs::path name, storage::safe_relative_path(*filename));
  const fs::path target = core.layout().import_download(new_uuid_v4()) / name;
  const std::optional<std::string> sha512 = text_member(member(*file, "hashes"), "sha512");
  if (!sha512) return fail(kMissingChecksum);

  const network::DownloadRequest request{.url = *url,
                                         .destination = target,
                                         .digest = *sha512,
                                         .kind = storage::DigestKind::sha512,
                                         .size = declared_file_size(*file),
                                         .redirect_hosts = download_hosts(kModrinth)};
  TOLM_TRY(network::download_verified(content.http, *core.files, core.links, request, core.cancel, {}));
  return json{{"path", target.string()}};
}

}  // namespace tolm::content
