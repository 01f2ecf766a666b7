/*
 * Decides from a parsed feed manifest whether it offers a newer release, and gathers what an
 * installation needs. The version comparison comes first, so an equal or older release gives none
 * whatever the rest of the manifest holds. The signature is only decoded and parsed here; the
 * installation verifies it against the downloaded file.
 */
#include "updates/release_manifest.h"

#include "base/json_member.h"
#include "base/time_text.h"
#include "imports/version_range.h"

namespace tolm::updates {
namespace {

// Semantic Versioning precedence leaves build metadata out: "1.9.0+2" is no newer than "1.9.0".
std::optional<imports::Version> precedence_version(std::string_view text) {
  std::optional<imports::Version> version = imports::parse_version_parts(text);
  if (version) version->build.clear();
  return version;
}

// A missing or unreadable date becomes JSON null instead of failing the whole manifest.
nlohmann::json publication_date(const nlohmann::json& manifest) {
  const std::string* text = json_text_member(manifest, "pub_date");
  if (text == nullptr) return nullptr;
  const std::optional<SystemTime> time = parse_rfc3339(*text);
  if (!time) return nullptr;
  return format_rfc3339(*time);
}

}  // namespace

Result<std::optional<Release>> read_release_manifest(const nlohmann::json& manifest, std::string_view current) {
  const std::string* version = json_text_member(manifest, "version");
  if (version == nullptr) return fail(kManifestVersionUnreadable);
  const std::optional<imports::Version> offered = precedence_version(*version);
  if (!offered) return fail(kManifestVersionUnreadable);
  const std::optional<imports::Version> running = precedence_version(current);
  // With a `current` that does not parse there is nothing to compare, so any readable offered
  // version counts as newer.
  if (running && *offered <= *running) return std::optional<Release>();

  const nlohmann::json* entry = json_member(json_member(manifest, "platforms"), kReleasePlatform);
  const std::string* url = entry == nullptr ? nullptr : json_text_member(*entry, "url");
  if (url == nullptr) return fail(kNoReleaseForPlatform);
  // A non-null `url` implies a non-null `entry`, which makes this dereference valid.
  const std::string* encoded = json_text_member(*entry, "signature");
  if (encoded == nullptr || encoded->empty()) return fail(kReleaseNotSigned);
  // Base64 is nested: this layer wraps the whole signature file, whose second and fourth lines
  // read_signature decodes again.
  const std::optional<std::string> signature_text = decode_base64(*encoded);
  if (!signature_text) return fail(kSignatureUnreadable);
  TOLM_ASSIGN_OR_RETURN(SignatureFile signature, read_signature(*signature_text));

  const std::string* notes = json_text_member(manifest, "notes");
  // The version keeps its text as offered, build metadata included, because the installation
  // compares it exactly with the trusted comment's "version" field.
  return std::optional<Release>(Release{.version = *version,
                                        .notes = notes == nullptr ? nlohmann::json() : nlohmann::json(*notes),
                                        .date = publication_date(manifest),
                                        .url = *url,
                                        .signature_text = *signature_text,
                                        .signature = std::move(signature)});
}

}  // namespace tolm::updates
