// Planning, installing, launching, stopping and checking a game. Every call takes the engine's
// services and the shared Core, blocks the calling thread and answers its result or one failure
// text that its callers pass on unchanged. install_game and launch_game run on an operation
// job's thread with the busy flag held; they record their own phases and progress and poll
// Core.cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/keyed_locks.h"
#include "base/result.h"
#include "catalog/catalog.h"
#include "crash/crash.h"
#include "diagnostics/redaction.h"
#include "engine/artifact_from_download.h"
#include "engine/asset_indexes.h"
#include "engine/plan.h"
#include "engine/receipt.h"
#include "engine/session_registry.h"
#include "maintenance/maintenance.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/game_windows.h"
#include "platform/process_spawner.h"
#include "platform/sleeper.h"
#include "skins/skins.h"

namespace tolm::engine {

// Runs one thread of a game session (its output pumps, its exit monitor) to its end.
using SessionThreadStarter = std::function<void(std::function<void()>)>;

// A detached thread of its own for each piece of work.
SessionThreadStarter detached_session_threads();

// What the engine works with: the shared HTTPS client of metadata and downloads, the clock of
// progress speeds and play times, the credential store that holds the players' sessions, the
// spawner that starts the game's Java process, the desktop where running games show their
// windows, the sleeper of the games' sessions (the window checks, the wait for a window to close,
// the pause before a crash analysis), the catalog that plans read version metadata from (on the
// data directory of the Core the engine works on), the skins whose pack and look a launch uses,
// the crash analysis that explains a failed session, the starter of a session's threads (the test harness counts
// them to wait for a game's end) and the user's home folder. Built once by the program; everything referred to outlives
// it and every game session it starts.
struct Engine {
  network::SharedClient& http;
  const platform::Clock& clock;
  platform::CredentialStore& credentials;
  platform::ProcessSpawner& spawner;
  const platform::GameWindows& windows;
  const platform::Sleeper& sleeper;
  const catalog::Catalog& catalog;
  const skins::Skins& skins;
  const crash::Crash& crash;
  SessionThreadStarter session_threads = detached_session_threads();
  // The user's home folder, which the launch plan, the game's log and its crash evidence hide.
  diagnostics::HomeFolder home_folder{};
  // The names that plans work on (a version id, an asset index) held by one plan at a time.
  std::shared_ptr<KeyedLocks> plans = std::make_shared<KeyedLocks>();
  // The objects of the asset index read last, by the digest of its bytes.
  std::shared_ptr<AssetIndexes> asset_indexes = std::make_shared<AssetIndexes>();
  // The processes and threads of the running games' sessions.
  std::shared_ptr<SessionRegistry> sessions = std::make_shared<SessionRegistry>();
};

// The server a launched game joins at start.
struct JoinServer {
  std::string host;
  uint16_t port = 25565;

  bool operator==(const JoinServer&) const = default;
};

// The plan of a game version that list_versions lists: every file to download with its address,
// digest and size, the class path, the Java major and its runtime descriptor, and the download
// and disk totals. `loader` is read by read_loader_choice (planning.h). Writes the version
// metadata, the asset index and the runtime descriptor to the cache on the way. Requests are
// made one after another; two plans of one version id take turns. Core.cancel is polled before
// each library (kCancelled). Failures are the planner's texts (planning.h) and those of the
// catalog, the fetchers and the downloads it uses.
Result<Plan> build_plan(const Engine& engine, model::Core& core, std::string_view game_version,
                        const std::optional<std::string>& loader);

// Plans the game's version, checks `free_space` of the data directory's disk against the plan's
// disk ("Not enough space. Need approximately <n> MB of working space."), downloads and verifies
// every file on six workers (files already in place cost a digest only), provides the Java
// runtime, unpacks the natives into the game's natives folder and writes the receipt; on success
// the game is marked installed and verified, the library saved and "ready" "Installation
// verified. Your world is ready." recorded. Phases "planning", "downloading" (with progress at
// most every 150 ms), "runtime" and "verifying" are recorded on the way. Refuses a missing or
// running game (find_game's and ensure_game_stopped's texts); a cancel gives kCancelled and
// changes neither mark; "Game removed" when the game left the library meanwhile.
Status install_game(const Engine& engine, model::Core& core, std::string_view game_id,
                    const maintenance::FreeSpaceProbe& free_space);

// A fresh access token for a Microsoft account, from the sign-in's refresh of its saved session,
// or that refresh's failure text. Offline profiles never reach it.
using SessionRefresh = std::function<Result<std::string>(const model::Account&)>;

// Starts the game (joining `server` when given) for the selected account, whose token comes from
// `refresh` for a Microsoft account and is "0" for an offline profile; once Java runs the game is
// in Core.running, its lastPlayed set and saved, its session threads started and phase "running"
// recorded. A failure is one text ("Choose who's playing. Add or select an account.").
Status launch_game(const Engine& engine, model::Core& core, std::string_view game_id,
                   const std::optional<JoinServer>& server, const SessionRefresh& refresh);

// Takes back the games that an earlier run of the launcher started and that still run: each
// entry of running-games.json whose game is in the library and whose process still runs with the
// recorded start time is in Core.running again (so launch, install and the other changes of its
// files refuse it, and stop_game ends it), followed by an exit monitor alone (its output went to
// the earlier run; its end counts as a clean close). The other entries are dropped and the file
// written anew. Removes every game's Java argument file, which no game of this run has read yet.
// Once at start, before any request is served.
void adopt_running_games(const Engine& engine, model::Core& core);

// Ends a running game. When its window takes a close request, asks it to close and checks every
// 100 ms, 30 times, whether the game has left Core.running (its exit then judged by its own exit
// code); otherwise, or when it stays, takes it out of Core.running and kills its process (its
// exit then counts as a clean close). Fails with "Game is not running" without an entry, and
// with "Could not stop Minecraft." when the process lives on after a failed kill (the entry is
// then put back). Blocks for up to about 3 seconds; never holds a lock of Core while it waits or
// calls the system.
Status stop_game(const Engine& engine, model::Core& core, std::string_view game_id);

// The check rows {"code", "ok", "message"} of an installed game, in the order files, classpath,
// java, disk (which passes with more than 512 MiB by `free_space`). Fails with the texts of
// ensure_game_stopped and game_folder, "Install this game before checking its environment."
// without a readable receipt and "TOLM-INS-RECEIPT: Installation receipt could not be read."
// for one that does not parse.
Result<std::vector<nlohmann::json>> check_game_environment(const Engine& engine, model::Core& core,
                                                           std::string_view game_id,
                                                           const maintenance::FreeSpaceProbe& free_space);

// Accepts at most 32 options of at most 512 bytes, each beginning "-XX:" or "-D", without NUL,
// line feed or carriage return, none naming java.class.path or java.library.path (any letter
// case), none beginning "-XX:OnError", "-XX:OnOutOfMemoryError", "-XX:VMOptionsFile" or
// "-XX:Flags" (they run commands or read unchecked options). Any other list fails with "Advanced arguments accept up
// to 32 -XX: or -D options, one per line. Memory, classpath, agents, and launch identity are managed by TOLM.". Pure.
Status parse_advanced_jvm_options(const std::vector<std::string>& options);

// What version metadata puts before the game's own arguments (its JVM arguments as filled, its
// main class) fails with the same text when one of them begins "-XX:OnError",
// "-XX:OnOutOfMemoryError", "-XX:VMOptionsFile", "-XX:Flags", "-javaagent", "-agentlib" or
// "-agentpath": Java would read it as an option that runs a command or loads code. Pure.
Status refuse_metadata_jvm_options(const std::vector<std::string>& arguments);

}  // namespace tolm::engine
