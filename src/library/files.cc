#include "library/files.h"

#include <algorithm>
#include <system_error>

#include "base/json_reader.h"
#include "model/whole_file.h"
#include "platform/posix_file.h"

namespace tolm::library::files {
namespace fs = std::filesystem;

bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::vector<fs::path> folder_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  return entries;
}

std::optional<nlohmann::json> read_json_file(const storage::LinkGuard& links, const fs::path& path) {
  if (!storage::refuse_links(links, path).ok()) return std::nullopt;
  const Result<std::string> text = model::read_whole_file(path);
  if (!text.ok()) return std::nullopt;
  return parse_json(*text);
}

std::string read_file_tail(const storage::LinkGuard& links, const fs::path& path, uint64_t max_bytes) {
  if (!storage::refuse_links(links, path).ok()) return "";
  return platform::read_regular_file_tail(path, max_bytes).value_or("");
}

}  // namespace tolm::library::files
