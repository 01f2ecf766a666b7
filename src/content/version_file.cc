/*
 * Picks a version's download and reads its size, tolerating missing or mistyped members.
 */
#include "content/version_file.h"

#include "content/provider_json.h"

namespace tolm::content {
using nlohmann::json;

std::optional<json> primary_file(const json& version) {
  const json files = array_member(version, "files");
  if (files.empty()) return std::nullopt;
  for (const json& file : files) {
    // Only a JSON true matches, not the text "true" or 1; the first match wins if several files
    // are marked.
    if (member(file, "primary") == true) return file;
  }
  return files.front();
}

uint64_t declared_file_size(const json& file) {
  const json size = member(file, "size");
  if (size.is_number_unsigned()) return size.get<uint64_t>();
  if (size.is_number_integer() && size.get<int64_t>() >= 0) return static_cast<uint64_t>(size.get<int64_t>());
  return 0;
}

}  // namespace tolm::content
