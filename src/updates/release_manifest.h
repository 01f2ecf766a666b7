// The release feed's manifest: {"version", "notes", "pub_date", "platforms": {"linux-x86_64":
// {"url", "signature"}}}, where "signature" is the release file's minisign signature file in
// base64. Read against the running version; pure, any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updates/minisign.h"

namespace tolm::updates {

inline constexpr const char* kReleasePlatform = "linux-x86_64";

inline constexpr const char* kManifestVersionUnreadable = "The update feed names no readable version.";
inline constexpr const char* kNoReleaseForPlatform = "The update feed has no release for Linux x64.";
inline constexpr const char* kReleaseNotSigned = "The update feed's release is not signed.";

// A release newer than the running program.
struct Release {
  std::string version;
  nlohmann::json notes;        // a text, or null when the feed gives none
  nlohmann::json date;         // the publication time in the program's RFC 3339 form, or null
  std::string url;             // the release file's address, as the feed gives it
  std::string signature_text;  // the signature file, decoded from base64
  SignatureFile signature;
};

// The release the manifest describes when its version is greater than `current` by Semantic
// Versioning precedence (build metadata does not count); none when it is equal or older. Fails
// with kManifestVersionUnreadable (not an object, no version text, or one that does not read as
// a version), and, for a newer release, kNoReleaseForPlatform (no entry for kReleasePlatform
// with a "url" text), kReleaseNotSigned (no non-empty "signature" text) or kSignatureUnreadable.
Result<std::optional<Release>> read_release_manifest(const nlohmann::json& manifest, std::string_view current);

}  // namespace tolm::updates
