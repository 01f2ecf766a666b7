// The planned file made from a download entry of version metadata (the object under
// "downloads"."client", "downloads"."artifact", a natives classifier, "assetIndex" or
// "logging"."client"."file"). Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "engine/plan.h"

namespace tolm::engine {

inline constexpr const char* kMissingArtifactUrl = "Missing artifact URL";
inline constexpr const char* kMissingSha1 = "Missing SHA-1";

// {url, path, hash = "sha1", kind "sha1", size, native}: "url" and "sha1" must be text (else
// kMissingArtifactUrl, then kMissingSha1); "size" counts when it is a non-negative integer, else
// 0. `path` is relative to the data directory and taken as given.
Result<Artifact> artifact_from_download(const nlohmann::json& entry, std::string path, bool native);

}  // namespace tolm::engine
