#include "crash/crash.h"

namespace tolm::crash {

nlohmann::ordered_json finding_json(const CrashFinding& finding) {
  nlohmann::ordered_json actions = nlohmann::ordered_json::array();
  for (const FindingAction& action : finding.actions) {
    nlohmann::ordered_json item{{"label", action.label}, {"kind", action.kind}};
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

std::optional<CrashFinding> collect_crash_evidence(const Crash&, model::Core&, std::string_view,
                                                   std::chrono::system_clock::time_point) {
  return std::nullopt;
}

}  // namespace tolm::crash
