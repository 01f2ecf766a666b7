/*
 * Turns one download entry into a planned file, checking the address before the digest, so that an
 * entry with neither fails with kMissingArtifactUrl, while a missing size just becomes 0.
 */
#include "engine/artifact_from_download.h"

#include <utility>

#include "catalog/catalog.h"

namespace tolm::engine {

Result<Artifact> artifact_from_download(const nlohmann::json& entry, std::string path, bool native) {
  const std::string* url = json_text_member(entry, "url");
  if (url == nullptr) return fail(kMissingArtifactUrl);
  const std::string* sha1 = json_text_member(entry, "sha1");
  if (sha1 == nullptr) return fail(kMissingSha1);
  const uint64_t size = catalog::non_negative_integer(json_member(entry, "size")).value_or(0);
  return Artifact{*url, std::move(path), *sha1, "sha1", size, native};
}

}  // namespace tolm::engine
