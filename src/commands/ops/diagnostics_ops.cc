// Diagnostics: support reports and their previews, known issues, a game's crash finding, and the
// program's own signature check.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/messages.h"
#include "commands/ops/op_groups.h"
#include "commands/replies.h"
#include "diagnostics/diagnostics.h"
#include "library/game_content.h"
#include "updates/updates.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPreviewFirst = "Preview the report before saving it.";

std::string preview_key(const std::string& id) { return "report:" + id; }

Reply report_preview(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(json preview, diagnostics::build_report(r.services().diagnostics, *r.core, r.args));
  // build_report always gives a text id; another value is a fault of the program.
  const std::string key = preview_key(preview.at("id").get<std::string>());
  r.core->pending.with([&](std::map<std::string, json>& pending) { pending[key] = preview; });
  return preview;
}

Reply export_report(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  const std::optional<json> preview = r.core->pending.with([&](const std::map<std::string, json>& pending) {
    const auto found = pending.find(preview_key(id));
    return found == pending.end() ? std::nullopt : std::optional<json>(found->second);
  });
  if (!preview) return fail(kPreviewFirst);
  TOLM_ASSIGN_OR_RETURN(const fs::path archive,
                        diagnostics::export_report(r.services().diagnostics, *r.core, *preview));
  if (!r.core->shell) return fail(kNoDesktopWindow);
  TOLM_TRY(r.core->shell->reveal_file(archive));
  return json(archive.string());
}

Reply reports(const Request& r) { return json(library::list_reports(*r.core)); }

Reply known_issues(const Request& r) { return diagnostics::load_known_issues(r.services().diagnostics, *r.core); }

// The feed is fetched before the message is read, so a request without one still asks the feed.
Reply match_issue(const Request& r) {
  const json feed = diagnostics::load_known_issues(r.services().diagnostics, *r.core);
  TOLM_ASSIGN_OR_RETURN(const std::string message, require_str_arg(r.args, "message"));
  return diagnostics::match_known_issues(feed, message);
}

Reply crash_diagnosis(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return library::read_crash_finding(*r.core, id);
}

Reply dismiss_crash(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return answer_true(library::dismiss_crash_finding(*r.core, id));
}

Reply verify_app(const Request& r) { return updates::verify_app(r.services().updates); }

constexpr OpRow kRows[] = {
    {.name = "reportPreview", .migration_exempt = true, .handler = report_preview},
    {.name = "exportReport", .migration_exempt = true, .handler = export_report},
    {.name = "reports", .migration_exempt = true, .handler = reports},
    {.name = "knownIssues", .migration_exempt = true, .handler = known_issues},
    {.name = "matchIssue", .migration_exempt = true, .handler = match_issue},
    {.name = "crashDiagnosis", .handler = crash_diagnosis},
    {.name = "dismissCrash", .handler = dismiss_crash},
    {.name = "verifyApp", .handler = verify_app},
};

}  // namespace

std::span<const OpRow> diagnostics_ops() { return kRows; }

}  // namespace tolm::commands
