// Support reports and known issues. Every call blocks (files,
// and the known-issues feed over its own HTTPS client) and answers one JSON value or one failure
// text that the dispatcher passes on unchanged. Any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"
#include "model/core.h"
#include "platform/clock.h"

namespace tolm::diagnostics {

// What reports and known issues work with: the clock that stamps reports, and the build
// configuration, read anew at each use, that names the known-issues feed. Built once by the
// program; everything referred to outlives it.
struct Diagnostics {
  const platform::Clock& clock;
  std::function<nlohmann::json()> build_config;
};

// The report preview of the whole report form (`id`, `gameId`, `type`, `happened`, `expected`,
// `steps`, `includeName`, ...): a JSON object whose `id` is always a text.
Result<nlohmann::json> build_report(const Diagnostics& diagnostics, model::Core& core, const nlohmann::json& form);

// Writes reports/<id>.zip and its record reports/<id>.json in the data directory and gives the
// archive's path.
Result<std::filesystem::path> export_report(const Diagnostics& diagnostics, model::Core& core,
                                            const nlohmann::json& preview);

// The known-issues feed. Fails with "Feed unavailable", "Unsupported feed schema." or "Invalid
// issue entry." among others.
Result<nlohmann::json> load_known_issues(const Diagnostics& diagnostics, model::Core& core);

// The first entry of the feed whose `fingerprint` is the message's, or null (also when the
// message's fingerprint is "unknown"). Pure.
nlohmann::json match_known_issues(const nlohmann::json& feed, std::string_view message);

}  // namespace tolm::diagnostics
