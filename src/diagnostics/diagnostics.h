// Support reports and known issues. Every call blocks (files,
// and the known-issues feed over its own HTTPS client) and answers one JSON value or one failure
// text that the dispatcher passes on unchanged. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "diagnostics/redaction.h"
#include "model/core.h"
#include "platform/clock.h"
#include "platform/system_info.h"
#include "storage/path_safety.h"

namespace tolm::diagnostics {

// What reports and known issues work with: the clock that stamps reports, the build
// configuration, read anew at each use, that names the known-issues feed, the machine and Java
// runtimes a report describes, and the home folder its texts hide. The Java lookups belong to the engine, which comes
// later in the module order: the program passes them in. Built once by the program; everything referred to outlives it,
// and every function is set.
struct Diagnostics {
  const platform::Clock& clock;
  std::function<nlohmann::json()> build_config;
  // The total physical memory in bytes, or none.
  platform::TotalMemoryProbe total_memory;
  // The free bytes of the disk that holds a path.
  std::function<uint64_t(const std::filesystem::path&)> free_space;
  // The operating system's long name ("Debian GNU/Linux 12 (bookworm)"), or none.
  std::function<std::optional<std::string>()> os_name;
  // The java of the verified managed runtime of a Java major in a data directory, or none.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& data_dir, uint64_t major)>
      find_verified_runtime;
  // Any Java executable of the system, or none.
  std::function<std::optional<std::filesystem::path>()> find_system_java;
  // The Java major that the install receipt in a game folder names, or none
  // (engine::receipt_java in the program); no function: none.
  std::function<std::optional<uint64_t>(const storage::LinkGuard& links, const std::filesystem::path& game_folder)>
      receipt_java = {};
  // The user's home folder, which every report hides.
  HomeFolder home_folder{};
};

// The program's version as reports name it.
inline constexpr const char* kReportedVersion = "1.9.0";

// The report preview of the whole report form (`id`, `gameId`, `type`, `happened`, `expected`,
// `steps`, `log`, `launchPlan`, `system`, `includeName`, `version`, `loader`, `memory`; each
// optional): {files, id, summary}, its `id` always a text matching "^TOLM-[A-Z0-9]{4}-[A-Z0-9]{2}$".
// Every user text and every copied log or plan is redacted, the accounts' names and UUIDs hidden
// unless `includeName` is true. Reads the library under its lock (a copy) and the chosen game's
// files; writes nothing. Fails only with game_folder's messages when the chosen game's folder
// cannot be resolved ("Game no longer exists.").
Result<nlohmann::json> build_report(const Diagnostics& diagnostics, model::Core& core, const nlohmann::json& form);

// The Java major a game version needs, for reports only: 8 for "1.8" to "1.16", 16 for "1.17",
// 17 for "1.18", "1.19" and "1.20.0" to "1.20.4", 25 for "26.", else 21; by byte prefixes.
uint64_t java_major_for_version(std::string_view version);

// Writes the preview's `files` (a build_report answer) as reports/<id>.zip in the data directory,
// one Deflate entry per file (at Deflate's default level) in byte order of the names, each dated
// 1980-01-01 00:00:00, then its record reports/<id>.json ({date, id, type}), and gives the archive's path. Both files
// are replaced whole: a failed export leaves an earlier archive of the id as it was. Fails with the system's or the
// archive writer's text, or save_json_pretty's.
Result<std::filesystem::path> export_report(const Diagnostics& diagnostics, model::Core& core,
                                            const nlohmann::json& preview);

// The known-issues feed {schema: 1, issues: [...]}: fetched anew from the build configuration's
// `support.knownIssuesUrl` over a client of this call alone, validated and kept in
// cache/known-issues.json as parsed; on any failure the cached copy as it is, else the empty feed.
// An issue's `fixedIn` or `workaround` that is not a text is left out of the answer. Never fails,
// and reports no failure to anyone. Blocks up to 10 seconds on a slow feed.
nlohmann::json load_known_issues(const Diagnostics& diagnostics, model::Core& core);

// One of "launch.java.unsupported_class_version", "install.integrity.hash_mismatch",
// "install.disk.insufficient", "account.microsoft.expired", "configuration.missing",
// "import.archive.invalid" and "unknown", by the first keyword the message contains, its ASCII
// letters lower-cased. Pure.
std::string issue_fingerprint(std::string_view message);

// A copy of the first entry of the feed's `issues` whose `fingerprint` is the message's, without a
// `fixedIn` or `workaround` that is not a text, or null (also when the message's fingerprint is
// "unknown"). Pure.
nlohmann::json match_known_issues(const nlohmann::json& feed, std::string_view message);

}  // namespace tolm::diagnostics
