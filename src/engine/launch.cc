// launch_game: from an installed game's receipt to a running Java process handed to its session.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "accounts/skin_model.h"
#include "base/not_built.h"
#include "base/os_error.h"
#include "base/time_text.h"
#include "diagnostics/redaction.h"
#include "engine/asset_layout.h"
#include "engine/engine.h"
#include "engine/game_session.h"
#include "engine/install_checks.h"
#include "engine/java_runtime.h"
#include "engine/launch_arguments.h"
#include "engine/natives.h"
#include "engine/receipt.h"
#include "engine/running_games.h"
#include "model/data_layout.h"
#include "model/library.h"
#include "model/progress.h"
#include "model/transaction.h"
#include "network/download.h"
#include "platform/file_system.h"
#include "skins/skins.h"
#include "storage/atomic_file.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using model::Phase;
using nlohmann::json;

constexpr const char* kInstallFirst = "Install this game before playing.";
constexpr const char* kChoosePlayer = "Choose who's playing. Add or select an account.";
// Java 9 and later read the whole argument list from a file (GameLayout::argument_file), so the
// access token never shows in the process's command line, which every local user can read.
constexpr uint64_t kFirstArgumentFileJava = 9;

void report(model::Core& core, const std::string& game_id, const std::string& message) {
  model::report_phase(core, game_id, Phase::kLaunching, message);
}

Result<model::Account> selected_account(model::Core& core) {
  std::optional<model::Account> account = core.state.with([](const model::Data& data) -> std::optional<model::Account> {
    if (!data.selected_account) return std::nullopt;
    for (const model::Account& candidate : data.accounts) {
      if (candidate.id == *data.selected_account) return candidate;
    }
    return std::nullopt;
  });
  if (!account) return fail(kChoosePlayer);
  return std::move(*account);
}

// The session's access token: "0" for an offline profile, else the sign-in's refresh.
Result<std::string> session_token(const model::Account& account, const SessionRefresh& refresh) {
  if (account.kind == "offline") return std::string("0");
  if (!refresh) return not_built();
  return refresh(account);
}

Result<fs::path> provide_java(const Engine& engine, model::Core& core, const std::string& game_id, const Plan& plan) {
  if (std::optional<fs::path> java = find_verified_runtime(core.data_dir, plan.java)) return std::move(*java);
  report(core, game_id, "Preparing Java " + std::to_string(plan.java));
  TOLM_TRY(ensure_java_runtime(engine, core, plan, game_id));
  if (std::optional<fs::path> java = find_verified_runtime(core.data_dir, plan.java)) return std::move(*java);
  return fail("Java " + std::to_string(plan.java) + " is required to run this game.");
}

Failure verify_hint_error(const std::string& text) { return fail(text + ". Use Verify / reinstall to repair."); }

// Downloads again the receipt files that are missing or damaged (a bounded few, in the caches),
// unpacks the natives again when their folder is gone, checks the class-path jars' directories
// (a jar of the right size can still be damaged, and Java would fail on it mid-start), then
// checks every receipt file is in place. The repair check has just examined every file the way
// that last check does; with nothing repaired the walk would repeat it, so only its cancel poll
// is kept. After a repair every file is checked again. Answers how many files were repaired.
Result<size_t> repair_and_check_files(const Engine& engine, model::Core& core, const std::string& game_id,
                                      const fs::path& folder, const Plan& plan) {
  TOLM_ASSIGN_OR_RETURN(const std::vector<size_t> damaged,
                        plan_cache_repair(core.links, core.data_dir, plan.artifacts));
  const fs::path natives = folder / "natives";
  std::error_code error;
  const bool unpack_all = !fs::exists(fs::symlink_status(natives, error));
  for (size_t n = 0; n < damaged.size(); ++n) {
    TOLM_TRY(model::check_cancelled(core));
    report(core, game_id,
           "Repairing required file " + std::to_string(n + 1) + " of " + std::to_string(damaged.size()) +
               " \u00b7 verified download");
    const Artifact& artifact = plan.artifacts[damaged[n]];
    TOLM_ASSIGN_OR_RETURN(const storage::DigestKind kind, network::parse_digest_kind(artifact.kind));
    const network::DownloadRequest request{.url = artifact.url,
                                           .destination = core.data_dir / artifact.path,
                                           .digest = artifact.hash,
                                           .kind = kind,
                                           .size = artifact.size};
    TOLM_TRY(network::download_verified(engine.http, *core.files, core.links, request, core.cancel, {}));
    if (artifact.native && !unpack_all) TOLM_TRY(unpack_native_archive(core, plan, artifact, natives));
  }
  if (unpack_all) TOLM_TRY(unpack_natives(core, folder, plan));
  TOLM_TRY(check_classpath_libraries(core.links, core.data_dir, plan));
  TOLM_TRY(model::check_cancelled(core));
  if (damaged.empty()) return size_t{0};
  for (const Artifact& artifact : plan.artifacts) {
    TOLM_TRY(model::check_cancelled(core));
    const Status file = check_receipt_file(core.links, core.data_dir, artifact.path, artifact.size);
    if (!file) return verify_hint_error(file.error());
  }
  return damaged.size();
}

// The GPU preference is a Windows registry value; Linux has no counterpart to set.
void prefer_high_performance_gpu(const fs::path&) {}

bool look_is_slim(const skins::Skins& skins, model::Core& core) {
  const Result<std::optional<json>> look = skins::read_skin_look(skins, core);
  if (!look || !*look) return false;
  const json& value = **look;
  return value.is_object() && value.value("variant", json()) == json("slim");
}

// The UUID the game knows the player by: an offline profile's is made to match its skin's model.
std::string player_uuid(const Engine& engine, model::Core& core, const model::Account& account,
                        const std::string& game_version) {
  if (account.kind != "offline") return account.uuid;
  return accounts::uuid_for_skin_model(account.uuid, look_is_slim(engine.skins, core),
                                       skins::skin_pack_format(core.data_dir, game_version));
}

// Each value is redacted on its own and the keys never are, so a player named like a key
// ("java") leaves the file's shape intact.
Status write_launch_plan(model::Core& core, const fs::path& folder, const model::Account& account,
                         const model::Game& game, const fs::path& java, const std::vector<std::string>& arguments,
                         const diagnostics::KnownSecrets& secrets) {
  const auto redact = [&secrets](const std::string& value) { return diagnostics::redact_text(value, secrets); };
  json recorded = json::array();
  for (const std::string& argument : arguments) recorded.push_back(redact(argument));
  const json plan{{"accountType", redact(account.kind)},
                  {"arguments", std::move(recorded)},
                  {"game", redact(game.version)},
                  {"java", redact(java.string())}};
  TOLM_ASSIGN_OR_RETURN(const std::string text, storage::pretty_json_text(plan));
  return storage::write_file_atomic(*core.files, core.links, folder / model::kLaunchPlanFile, text);
}

// One argument as a Java argument file reads it: in double quotes, with its backslashes, quotes
// and line breaks escaped.
std::string argument_file_entry(const std::string& argument) {
  std::string entry = "\"";
  for (const char c : argument) {
    switch (c) {
      case '\\':
        entry += "\\\\";
        break;
      case '"':
        entry += "\\\"";
        break;
      case '\n':
        entry += "\\n";
        break;
      case '\r':
        entry += "\\r";
        break;
      case '\t':
        entry += "\\t";
        break;
      case '\f':
        entry += "\\f";
        break;
      default:
        entry += c;
    }
  }
  return entry + "\"\n";
}

// The argument file of Java 9 and later, readable by the player alone.
Status write_argument_file(model::Core& core, const fs::path& path, const std::vector<std::string>& arguments) {
  TOLM_TRY(core.files->remove(path));
  TOLM_ASSIGN_OR_RETURN(const std::unique_ptr<platform::FileWriter> file,
                        core.files->open_output(path, platform::OutputFile::Mode::kPrivateNew));
  std::string text;
  for (const std::string& argument : arguments) text += argument_file_entry(argument);
  TOLM_TRY(file->write(text));
  return file->close();
}

// The spawn's failure as the start message shows it: the system's message alone, without the
// " (os error N)" the platform adds; a failure of no system call keeps its text.
Failure start_failed_error(const Failure& spawn) {
  const std::string reason = spawn.os_error != 0 ? os_error_message(spawn.os_error) : spawn.message;
  return Failure{"Minecraft could not start: " + reason, spawn.os_error};
}

void record_last_played(const Engine& engine, model::Core& core, const std::string& game_id) {
  const std::string now = format_rfc3339(engine.clock.now());
  core.state.with([&](model::Data& data) {
    for (model::Game& game : data.games) {
      if (game.id == game_id) game.last_played = now;
    }
  });
  (void)model::save_state(core);
}

// The game a launch starts, once nothing stands in its way.
struct LaunchTarget {
  std::string id;
  fs::path folder;
  model::Game game;
};

// What the account, Java and file steps prepare.
struct PreparedGame {
  model::Account account;
  std::string token;  // the session's access token
  Plan plan;
  fs::path java;
  fs::path assets;  // the game's assets folder
};

// The Java arguments, and the secrets that the launch plan, the log and the game's output hide.
struct LaunchCommand {
  std::vector<std::string> arguments;
  diagnostics::KnownSecrets secrets;
};

Result<LaunchTarget> find_launch_target(model::Core& core, const std::string& game_id) {
  // An import or restore that stopped half-way answers before anything else could: the game's
  // files are then neither the old ones nor the new, whatever else is also wrong.
  TOLM_ASSIGN_OR_RETURN(fs::path folder, model::game_folder(core, game_id));
  if (const std::optional<model::PendingRecovery> recovery = model::pending_recovery(folder)) {
    return model::recovery_refusal(*recovery);
  }
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(model::Game game, model::find_game(core, game_id));
  if (!game.installed) return fail(kInstallFirst);
  return LaunchTarget{.id = game_id, .folder = std::move(folder), .game = std::move(game)};
}

// Steps 1 and 2: the player, the session's token and Java; then the game's files checked and
// repaired, and its skin pack built.
Result<PreparedGame> prepare_game(const Engine& engine, model::Core& core, const LaunchTarget& target,
                                  const SessionRefresh& refresh) {
  PreparedGame prepared;
  TOLM_ASSIGN_OR_RETURN(prepared.account, selected_account(core));
  report(core, target.id, "Step 1 of 4 \u00b7 Checking account and Java");
  TOLM_ASSIGN_OR_RETURN(prepared.token, session_token(prepared.account, refresh));
  TOLM_ASSIGN_OR_RETURN(prepared.plan, load_receipt(target.folder));
  TOLM_ASSIGN_OR_RETURN(prepared.java, provide_java(engine, core, target.id, prepared.plan));
  // Reading the asset index for its layout takes about as long as the file checks, so it runs
  // beside them (on this thread when no thread can be had); its answer stands only when nothing
  // was repaired, since a repair may have brought the index itself. A launch that stops early
  // still waits for it here.
  const Plan& plan = prepared.plan;
  std::future<fs::path> assets_folder = std::async(std::launch::async | std::launch::deferred, [&] {
    return game_assets_folder(core.data_dir, target.folder, plan);
  });
  report(core, target.id, "Step 2 of 4 \u00b7 Verifying libraries and client");
  TOLM_ASSIGN_OR_RETURN(const size_t repaired, repair_and_check_files(engine, core, target.id, target.folder, plan));
  (void)skins::build_skin_pack(engine.skins, core, target.id);
  prefer_high_performance_gpu(prepared.java);
  prepared.assets = assets_folder.get();
  if (repaired != 0) prepared.assets = game_assets_folder(core.data_dir, target.folder, plan);
  return prepared;
}

// Step 3: the Java arguments, recorded redacted in the launch plan.
Result<LaunchCommand> build_launch_command(const Engine& engine, model::Core& core, const LaunchTarget& target,
                                           const PreparedGame& prepared, const std::optional<JoinServer>& server) {
  report(core, target.id, "Step 3 of 4 \u00b7 Building launch arguments");
  TOLM_TRY(check_path_separator_free(core.data_dir));
  TOLM_TRY(check_path_separator_free(target.folder));
  const model::Account& account = prepared.account;
  const std::string classpath = classpath_text(core.data_dir, prepared.plan);
  const std::string uuid = player_uuid(engine, core, account, target.game.version);
  LaunchCommand command{.arguments = {},
                        .secrets = {.values = {prepared.token}, .names = {}, .home = engine.home_folder}};
  diagnostics::add_player(command.secrets, account.name, uuid);
  const PlaceholderMap placeholders = build_placeholders(PlaceholderInputs{.account = account,
                                                                           .player_uuid = uuid,
                                                                           .access_token = prepared.token,
                                                                           .game_version = target.game.version,
                                                                           .data_dir = core.data_dir,
                                                                           .game_folder = target.folder,
                                                                           .game_assets = prepared.assets,
                                                                           .version = prepared.plan.version,
                                                                           .classpath = classpath});
  TOLM_ASSIGN_OR_RETURN(command.arguments,
                        assemble_launch_arguments(ArgumentInputs{.game = target.game,
                                                                 .plan = prepared.plan,
                                                                 .placeholders = placeholders,
                                                                 .secrets = command.secrets,
                                                                 .data_dir = core.data_dir,
                                                                 .game_folder = target.folder,
                                                                 .server = server,
                                                                 .os = platform::host_operating_system()}));
  TOLM_TRY(
      write_launch_plan(core, target.folder, account, target.game, prepared.java, command.arguments, command.secrets));
  TOLM_TRY(model::check_cancelled(core));
  return command;
}

// How Java is started, and the argument file written for it (empty for Java 8, which reads none).
struct JavaStart {
  platform::SpawnRequest request;
  fs::path argument_file;
};

Result<JavaStart> java_start(model::Core& core, const model::GameLayout& layout, const PreparedGame& prepared,
                             const std::vector<std::string>& arguments) {
  JavaStart start;
  platform::SpawnRequest& request = start.request;
  request.argv.push_back(prepared.java.string());
  if (prepared.plan.java >= kFirstArgumentFileJava) {
    start.argument_file = layout.argument_file();
    TOLM_TRY(write_argument_file(core, start.argument_file, arguments));
    request.argv.push_back("@" + start.argument_file.string());
  } else {
    // Java 8 reads no argument file: its command line, token included, is visible to local users.
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  }
  request.working_folder = layout.folder();
  request.removed_variables = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"};
  request.pipe_stdout = true;
  request.pipe_stderr = true;
  request.inherit_stdin = true;
  request.new_session = true;
  return start;
}

// The started game recorded as running and played, and shown as playing.
void record_started_game(const Engine& engine, model::Core& core, const LaunchTarget& target,
                         const model::Account& account, const platform::Process& process) {
  // Read before anything waits for the process, while its pid cannot be anyone else's.
  const model::GameSession session{.pid = static_cast<uint32_t>(process.pid()),
                                   .pidfd = process.pidfd(),
                                   .start = engine.clock.now(),
                                   .process_start = engine.spawner.start_time(process.pid())};
  core.running.with([&](std::map<std::string, model::GameSession>& running) { running[target.id] = session; });
  save_running_games(engine, core);
  record_last_played(engine, core, target.id);
  engine.spawner.raise_priority(process.pid());
  (void)core.files->remove(model::GameLayout(target.folder).crash_file());
  model::report_phase(core, target.id, Phase::kRunning,
                      "Playing since " + platform::local_time_text(engine.clock.now(), "%H:%M") + " \u00b7 " +
                          (account.kind == "offline" ? "OFFLINE PROFILE" : "MICROSOFT"));
}

// Step 4: the log replaced, Java started and handed to its session. A failed start leaves no
// argument file behind.
Status start_minecraft(const Engine& engine, model::Core& core, const LaunchTarget& target,
                       const PreparedGame& prepared, const LaunchCommand& command) {
  report(core, target.id, "Step 4 of 4 \u00b7 Starting Minecraft");
  const model::GameLayout layout(target.folder);
  TOLM_TRY(core.files->create_folders(layout.logs()));
  TOLM_ASSIGN_OR_RETURN(const JavaStart start, java_start(core, layout, prepared, command.arguments));
  const fs::path& argument_file = start.argument_file;
  // The log is in place before the start, so a game is never started whose output has nowhere to go.
  Result<std::unique_ptr<platform::FileWriter>> log = replace_game_log(*core.files, layout);
  if (!log) {
    if (!argument_file.empty()) (void)core.files->remove(argument_file);
    return log.failure();
  }
  Result<std::unique_ptr<platform::Process>> process = engine.spawner.spawn(start.request);
  if (!process) {
    if (!argument_file.empty()) (void)core.files->remove(argument_file);
    return start_failed_error(process.failure());
  }
  record_started_game(engine, core, target, prepared.account, **process);
  start_game_session(engine, core,
                     LaunchedGame{.game_id = target.id,
                                  .folder = target.folder,
                                  .process = std::move(*process),
                                  .log = std::move(*log),
                                  .secrets = command.secrets,
                                  .argument_file = argument_file});
  return ok_status();
}

}  // namespace

Status launch_game(const Engine& engine, model::Core& core, std::string_view id,
                   const std::optional<JoinServer>& server, const SessionRefresh& refresh) {
  TOLM_ASSIGN_OR_RETURN(const LaunchTarget target, find_launch_target(core, std::string(id)));
  TOLM_ASSIGN_OR_RETURN(const PreparedGame prepared, prepare_game(engine, core, target, refresh));
  TOLM_ASSIGN_OR_RETURN(const LaunchCommand command, build_launch_command(engine, core, target, prepared, server));
  return start_minecraft(engine, core, target, prepared, command);
}

}  // namespace tolm::engine
