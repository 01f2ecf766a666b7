#include "crash/crash.h"

#include <fstream>
#include <system_error>

#include "base/utf8.h"
#include "crash/crash_rules.h"
#include "crash/installed_mods.h"
#include "diagnostics/redaction.h"
#include "model/library.h"

namespace tolm::crash {
namespace {

namespace fs = std::filesystem;

constexpr std::streamoff kTailBytes = 4'194'304;
constexpr uint64_t kMebibyte = 1'048'576;

// The newest crash-reports/*.txt last written at or after `start` by the listing's times, a later
// listed one winning a tie; an empty path when there is none.
fs::path newest_crash_report(const fs::path& game_folder, std::chrono::system_clock::time_point start) {
  const int64_t start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
  fs::path newest;
  int64_t newest_ns = 0;
  std::error_code error;
  fs::directory_iterator entries(game_folder / "crash-reports", error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    if (entries->path().extension() != ".txt") continue;
    std::error_code unreadable;
    const fs::file_time_type written = entries->last_write_time(unreadable);
    if (unreadable) continue;
    const int64_t written_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   fs::file_time_type::clock::to_sys(written).time_since_epoch())
                                   .count();
    if (written_ns < start_ns || (!newest.empty() && written_ns < newest_ns)) continue;
    newest = entries->path();
    newest_ns = written_ns;
  }
  return newest;
}

// The session's own secrets, then every account's name and UUID, in library order, and the home
// folder.
diagnostics::KnownSecrets finding_secrets(const Crash& crash, model::Core& core,
                                          const diagnostics::KnownSecrets& session) {
  diagnostics::KnownSecrets secrets{.values = session.values, .names = session.names, .home = crash.home_folder};
  core.state.with([&](const model::Data& data) {
    for (const model::Account& account : data.accounts) diagnostics::add_player(secrets, account.name, account.uuid);
  });
  return secrets;
}

// Every text of the finding that can carry words of the log: the names of mods and classes reach
// the title, the summary and the action labels as well as the evidence. Paths and URLs stay whole,
// since the actions use them.
void redact_finding(CrashFinding& finding, const diagnostics::KnownSecrets& secrets) {
  const auto redact = [&](std::string& text) { text = diagnostics::redact_text(text, secrets); };
  redact(finding.title);
  redact(finding.summary);
  for (std::string& line : finding.evidence) redact(line);
  for (FindingAction& action : finding.actions) redact(action.label);
}

}  // namespace

nlohmann::ordered_json finding_json(const CrashFinding& finding) {
  nlohmann::ordered_json actions = nlohmann::ordered_json::array();
  for (const FindingAction& action : finding.actions) {
    nlohmann::ordered_json item{{"kind", action.kind}, {"label", action.label}};
    if (action.path) item["path"] = *action.path;
    if (action.value) item["value"] = *action.value;
    if (action.url) item["url"] = *action.url;
    actions.push_back(std::move(item));
  }
  return nlohmann::ordered_json{{"code", finding.code},
                                {"title", finding.title},
                                {"summary", finding.summary},
                                {"evidence", finding.evidence},
                                {"actions", std::move(actions)}};
}

std::string read_log_tail(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return "";
  std::ifstream file(path, std::ios::binary);
  if (!file) return "";
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(size > kTailBytes ? size - kTailBytes : 0, std::ios::beg);
  if (!file) {
    file.clear();
    file.seekg(0, std::ios::beg);
  }
  std::string bytes(static_cast<size_t>(kTailBytes), '\0');
  file.read(bytes.data(), kTailBytes);
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return decode_utf8_lossy(bytes);
}

std::optional<CrashFinding> collect_crash_evidence(const Crash& crash, model::Core& core, std::string_view game_id,
                                                   std::chrono::system_clock::time_point session_start,
                                                   const std::optional<std::string>& output,
                                                   const diagnostics::KnownSecrets& session) {
  const Result<model::Game> game = model::find_game(core, game_id);
  if (!game.ok()) return std::nullopt;
  const Result<fs::path> folder = model::game_folder_of(core, *game);
  if (!folder.ok()) return std::nullopt;
  const std::string file_text = output ? std::string() : read_log_tail(*folder / "logs" / "tolm-latest.log");
  const std::string_view log_text = output ? std::string_view(*output) : std::string_view(file_text);
  const fs::path report = newest_crash_report(*folder, session_start);
  const std::string crash_text = report.empty() ? std::string() : read_log_tail(report);
  const std::vector<InstalledMod> mods = scan_installed_mods(core.links, *folder);
  const std::optional<uint64_t> total = crash.total_memory ? crash.total_memory() : std::nullopt;
  std::optional<CrashFinding> finding =
      classify_crash(log_text, crash_text, mods, game->memory, total.value_or(0) / kMebibyte);
  if (!finding) return std::nullopt;
  redact_finding(*finding, finding_secrets(crash, core, session));
  return finding;
}

}  // namespace tolm::crash
