// Installing one content request with everything its plan requires: every file is downloaded
// into the call's own staging folder and checked first, and only then are they all placed and
// recorded together, so that a failure leaves the game as it was.
#include <filesystem>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "content/content.h"
#include "content/content_kind.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "content/staging_folder.h"
#include "content/versions.h"
#include "model/library.h"
#include "model/progress.h"
#include "network/download.h"
#include "storage/flush_batch.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

uint64_t count_dependencies(const std::vector<json>& installed) {
  uint64_t count = 0;
  for (const json& entry : installed) {
    if (entry.value("dependency", json(false)) == json(true)) ++count;
  }
  return count;
}

std::string summary(const std::string& title, uint64_t dependencies, const std::string& game_name) {
  if (dependencies == 0) return title + " added to " + game_name + ".";
  if (dependencies == 1) return title + " and 1 required mod added to " + game_name + ".";
  return title + " and " + std::to_string(dependencies) + " required mods added to " + game_name + ".";
}

// Downloads and checks one planned file into the staging folder under its plan index, so that
// two planned files of one name never share a download; the name is checked all the same, as it
// is the one the file is placed under. A file per index rather than a folder per index: making
// and removing a folder for each file costs more than the whole transfer on some file systems.
// The download is not flushed on its own: it joins `batch`, flushed once when every file is in.
Result<StagedFile> stage_file(const Content& content, model::Core& core, const ContentPlan& plan, size_t index,
                              const fs::path& staging, storage::FlushBatch& batch) {
  const PlannedFile& file = plan.files[index];
  TOLM_TRY(planned_file_name(file));
  TOLM_ASSIGN_OR_RETURN(const network::DigestKind digest_kind, network::parse_digest_kind(file.hash_algorithm));
  const fs::path target = staging / std::to_string(index);
  const network::DownloadRequest request{.url = file.url,
                                         .destination = target,
                                         .digest = file.hash,
                                         .kind = digest_kind,
                                         .size = file.size,
                                         .flush_batch = &batch,
                                         .redirect_hosts = provider_ops(file.provider).download_hosts};
  TOLM_TRY(network::download_verified(content.http, *core.files, core.links, request, core.cancel, {}));
  if (const Status kind = check_content_file_kind(target, file.kind, plan.game); !kind.ok()) {
    return fail(file.title + " " + kind.error() + "; nothing was installed.");
  }
  return StagedFile{.file = file, .download = target};
}

}  // namespace

Result<json> install_content(const Content& content, model::Core& core, const json& args) {
  const std::optional<std::string> game_id = text_member(args, "gameId");
  if (!game_id) return fail(kChooseGameFirst);
  TOLM_TRY(model::ensure_game_stopped(core, *game_id));
  model::report_phase(core, *game_id, model::Phase::kPlanning, "Finding compatible files");
  TOLM_ASSIGN_OR_RETURN(const ContentPlan plan, resolve_dependencies(content, core, args, &core.cancel));
  uint64_t total = 0;
  for (const PlannedFile& file : plan.files) total += file.size;

  StagingFolder staging(core);
  storage::FlushBatch downloads(staging.path());
  std::vector<StagedFile> staged;
  uint64_t done = 0;
  for (size_t index = 0; index < plan.files.size(); ++index) {
    TOLM_TRY(model::check_cancelled(core));
    model::emit_operation(core, model::Operation{.id = new_uuid_v4(),
                                                 .game_id = *game_id,
                                                 .phase = model::Phase::kDownloading,
                                                 .message = "Downloading " + plan.files[index].title,
                                                 .done = done,
                                                 .total = total,
                                                 .files = staged.size(),
                                                 .speed = 0,
                                                 .error = std::nullopt});
    TOLM_ASSIGN_OR_RETURN(StagedFile file, stage_file(content, core, plan, index, staging.path(), downloads));
    done += file.file.size;
    staged.push_back(std::move(file));
  }
  TOLM_TRY(model::check_cancelled(core));
  // The verified downloads are flushed, and nothing else on the disk waited for, before any is
  // placed, so that a crash never leaves a file cut short in the game.
  TOLM_TRY(downloads.flush(*core.files));

  PlacedContent placed;
  placed.notes = plan.notes;
  const auto not_installed = [&](const std::string& error) {
    return fail("Couldn't finish installing (" + error + "). Nothing was changed in " + plan.game.name + ".");
  };
  Result<json> manifest = read_content_manifest_to_change(plan.folder);
  if (!manifest.ok()) return not_installed(manifest.error());
  const Status written =
      write_content_manifest(staged, plan.folder, std::move(*manifest), placed, *core.files, content.clock);
  if (!written.ok()) {
    for (const fs::path& file : placed.placed) (void)core.files->remove(file);
    return not_installed(written.error());
  }

  const std::string message = summary(plan.files.front().title, count_dependencies(placed.installed), plan.game.name);
  model::report_phase(core, *game_id, model::Phase::kReady, message);
  return json{{"installed", placed.installed}, {"message", message}, {"notes", placed.notes}};
}

}  // namespace tolm::content
