// install_game and the environment check of the op doctor.
#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/time_text.h"
#include "engine/asset_layout.h"
#include "engine/engine.h"
#include "engine/install_checks.h"
#include "engine/java_runtime.h"
#include "engine/natives.h"
#include "model/library.h"
#include "model/progress.h"
#include "network/download.h"
#include "network/download_pool.h"
#include "storage/flush_batch.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using model::Phase;
using nlohmann::json;

inline constexpr size_t kDownloadWorkers = 6;

// Builds one request per artifact in the order of `plan.artifacts`, which must stay so:
// report_download_progress uses the pool's index to look up the artifact's name in the plan. The
// requests keep only the address of `batch`, so the batch must outlive the pool's run.
Result<std::vector<network::DownloadRequest>> download_requests(const fs::path& data_dir, const Plan& plan,
                                                                storage::FlushBatch& batch) {
  std::vector<network::DownloadRequest> requests;
  requests.reserve(plan.artifacts.size());
  for (const Artifact& artifact : plan.artifacts) {
    // A digest kind that cannot be parsed fails the whole list here, before a single download has
    // begun.
    TOLM_ASSIGN_OR_RETURN(const storage::DigestKind kind, network::parse_digest_kind(artifact.kind));
    requests.push_back(network::DownloadRequest{.url = artifact.url,
                                                .destination = data_dir / artifact.path,
                                                .digest = artifact.hash,
                                                .kind = kind,
                                                .size = artifact.size,
                                                // Flushed together before the receipt.
                                                .flush_batch = &batch});
  }
  return requests;
}

// "<files> of <count> files · <name>" with the pool's counters, at most once per 150 ms.
void report_download_progress(model::Core& core, const std::string& game_id, const Plan& plan, uint64_t total,
                              const network::PoolProgress& progress) {
  const std::string& path = plan.artifacts[progress.index].path;
  const size_t slash = path.rfind('/');
  // Only the last path component is shown: "libraries/a/b.jar" gives "b.jar", and a path without a
  // slash is shown whole.
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const double seconds = std::chrono::duration<double>(progress.elapsed).count();
  model::Operation record;
  record.id = game_id;
  record.game_id = game_id;
  record.phase = Phase::kDownloading;
  record.message =
      std::to_string(progress.files) + " of " + std::to_string(plan.artifacts.size()) + " files \u00b7 " + name;
  record.done = progress.done;
  record.total = total;
  record.files = progress.files;
  // The divisor is at least one second, which avoids a division by zero and an inflated first
  // figure: 3,000,000 bytes after 0.5 s are reported as 3,000,000 per second, not 6,000,000.
  record.speed = static_cast<uint64_t>(static_cast<double>(progress.done) / std::max(seconds, 1.0));
  model::emit_operation(core, std::move(record));
}

// Turns the plan into requests and runs them through the pool, blocking until it returns.
// `core.cancel` is handed to the pool, so a cancel can reach it during the downloads and need not
// wait for the check that install_game makes afterwards.
Status download_files(const Engine& engine, model::Core& core, const std::string& game_id, const Plan& plan,
                      storage::FlushBatch& batch) {
  TOLM_ASSIGN_OR_RETURN(const std::vector<network::DownloadRequest> requests,
                        download_requests(core.data_dir, plan, batch));
  uint64_t total = 0;
  // An artifact whose size is 0 in the plan adds nothing here, so the total can be lower than the
  // bytes really fetched.
  for (const Artifact& artifact : plan.artifacts) total += artifact.size;
  const network::DownloadPoolOptions options{.workers = kDownloadWorkers,
                                             .report_interval = std::chrono::milliseconds(150),
                                             .on_progress = [&](const network::PoolProgress& progress) {
                                               report_download_progress(core, game_id, plan, total, progress);
                                             }};
  return network::run_download_pool(engine.http, *core.files, core.links, requests, engine.clock, core.cancel, options)
      .status;
}

// The plan with every size-0 artifact given the length of its file, where it can be examined.
Plan receipt_of(const fs::path& data_dir, Plan plan) {
  // `plan` is this function's own copy, so the caller's plan keeps its zeros while the returned
  // one carries the measured lengths. It has to run after the downloads, when the files are in
  // place to be measured.
  for (Artifact& artifact : plan.artifacts) {
    if (artifact.size != 0) continue;
    std::error_code error;
    const uintmax_t length = fs::file_size(data_dir / artifact.path, error);
    // On an error file_size returns the largest uintmax_t value, which must not reach the receipt;
    // the size then stays 0.
    if (!error) artifact.size = length;
  }
  return plan;
}

// "<n> files need repair: <the first five paths> and <m> more. Use Verify / reinstall."
std::string files_to_repair_text(const std::vector<std::string>& damaged) {
  // With seven damaged paths the text names five and ends in "and 2 more"; with exactly five
  // nothing is appended. The caller asks for this text only when the list is not empty.
  constexpr size_t kNamed = 5;
  std::string text = std::to_string(damaged.size()) + " files need repair: ";
  for (size_t i = 0; i < damaged.size() && i < kNamed; ++i) text += (i == 0 ? "" : ", ") + damaged[i];
  if (damaged.size() > kNamed) text += " and " + std::to_string(damaged.size() - kNamed) + " more";
  return text + ". Use Verify / reinstall.";
}

// Looks the game up again by id, because the library may have changed during the long install. The
// flag and the time are set together within one `with` call, and the library is saved only if the
// game was still there.
Status mark_installed(const Engine& engine, model::Core& core, const std::string& game_id) {
  const std::string verified = format_rfc3339(engine.clock.now());
  const bool found = core.state.with([&](model::Data& data) {
    for (model::Game& game : data.games) {
      if (game.id != game_id) continue;
      game.installed = true;
      game.verified = verified;
      return true;
    }
    return false;
  });
  if (!found) return fail("Game removed");
  return model::save_state(core);
}

}  // namespace

// Runs the steps strictly in order, and a failing one returns at once. The game is marked
// installed only after the receipt is saved and the classpath check has passed, so a failure
// before that leaves the installed flag as it was.
Status install_game(const Engine& engine, model::Core& core, std::string_view id,
                    const maintenance::FreeSpaceProbe& free_space) {
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, id));
  TOLM_TRY(model::ensure_game_stopped(core, id));
  const std::string game_id = game.id;

  model::report_phase(core, game_id, Phase::kPlanning, "Step 1 of 4 \u00b7 Resolving official metadata");
  TOLM_ASSIGN_OR_RETURN(const Plan plan, build_plan(engine, core, game.version, game.loader));
  // Free space equal to the plan's need is enough. The message rounds down to whole units of
  // 1,048,576 bytes, so a need of 5,767,168 bytes reads as 5 MB.
  if (free_space(core.data_dir) < plan.disk) {
    return fail("Not enough space. Need approximately " + std::to_string(plan.disk / 1'048'576) +
                " MB of working space.");
  }

  model::report_phase(core, game_id, Phase::kDownloading, "Step 2 of 4 \u00b7 Downloading and verifying files");
  // Every file the install writes under the data directory, flushed once all are in place.
  storage::FlushBatch written(core.data_dir);
  TOLM_TRY(download_files(engine, core, game_id, plan, written));
  TOLM_TRY(model::check_cancelled(core));

  model::report_phase(core, game_id, Phase::kRuntime, "Step 3 of 4 \u00b7 Preparing Java " + std::to_string(plan.java));
  TOLM_TRY(ensure_java_runtime(engine, core, plan, game_id));
  // The last cancel check made in this function; what follows unpacks, lays out and records files
  // already obtained.
  TOLM_TRY(model::check_cancelled(core));

  model::report_phase(core, game_id, Phase::kVerifying,
                      "Step 4 of 4 \u00b7 Preparing natives and installation receipt");
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game_id));
  TOLM_TRY(unpack_natives(core, folder, plan));
  TOLM_TRY(lay_out_assets(core, folder, plan, &written));
  // The measured sizes matter later: check_game_environment compares the files with the sizes in
  // this receipt.
  const Plan receipt = receipt_of(core.data_dir, plan);
  // The files were moved in without a flush each: flushed together, and nothing else of the
  // file system waited for, before the receipt says they are there.
  TOLM_TRY(storage::commit_record(*core.files, written,
                                  [&] { return save_receipt(*core.files, core.links, folder, receipt); }));
  TOLM_TRY(check_classpath_libraries(core.links, core.data_dir, receipt));
  TOLM_TRY(mark_installed(engine, core, game_id));
  model::report_phase(core, game_id, Phase::kReady, "Installation verified. Your world is ready.");
  return ok_status();
}

// Works from the saved receipt and builds no new plan. A running game or an unusable receipt fails
// the call, whereas a problem found in the installation is a row with `ok` false.
Result<std::vector<json>> check_game_environment(const Engine&, model::Core& core, std::string_view id,
                                                 const maintenance::FreeSpaceProbe& free_space) {
  TOLM_TRY(model::ensure_game_stopped(core, id));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, id));
  const Result<Plan> loaded = load_receipt(folder);
  if (!loaded.ok()) {
    // A missing receipt means the game has to be installed first; any other load failure is
    // reported as an unreadable receipt.
    return fail(loaded.kind() == FailureKind::kMissing ? kInstallBeforeChecking : kReceiptUnreadable);
  }
  const Plan& plan = *loaded;

  std::vector<std::string> damaged;
  for (const Artifact& artifact : plan.artifacts) {
    // The loop goes on after a bad file, so that the text can give the full count of damaged
    // files.
    if (!check_receipt_file(core.links, core.data_dir, artifact.path, artifact.size).ok()) {
      damaged.push_back(artifact.path);
    }
  }
  const Status classpath = check_classpath_libraries(core.links, core.data_dir, plan);
  const bool java = find_verified_runtime(core.data_dir, plan.java).has_value();
  const std::string major = std::to_string(plan.java);
  const auto row = [](const char* code, bool ok, std::string message) {
    // Each inner pair starts with a string, so nlohmann::json makes an object of the list, not an
    // array.
    return json{{"code", code}, {"ok", ok}, {"message", std::move(message)}};
  };
  // The four rows are returned whatever their outcome. The disk row needs strictly more than
  // kDoctorFreeSpace and has the same message either way, so only its `ok` tells the result.
  return std::vector<json>{
      row("files", damaged.empty(),
          damaged.empty() ? std::to_string(plan.artifacts.size()) +
                                " files passed size and path checks. Hashes are checked during repair."
                          : files_to_repair_text(damaged)),
      row("classpath", classpath.ok(), classpath.ok() ? "Classpath JAR directories are readable." : classpath.error()),
      row("java", java,
          java ? "Managed Java " + major + " is present with a verified-install marker."
               : "Managed Java " + major + " needs provisioning."),
      row("disk", free_space(core.data_dir) > kDoctorFreeSpace,
          "At least 512 MiB free is recommended; a full install may require more."),
  };
}

}  // namespace tolm::engine
