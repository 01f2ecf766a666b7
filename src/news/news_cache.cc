// The cache files of the news: reading a stored document with the age of its file, and the cached
// fetch of a feed document.
#include <chrono>
#include <system_error>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "model/whole_file.h"
#include "network/fetch.h"
#include "news/news.h"
#include "platform/posix_file.h"
#include "storage/atomic_file.h"

namespace tolm::news {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The age of the file's last write in whole seconds, or none when it cannot be read or is later
// than now.
std::optional<int64_t> file_age_seconds(const News& news, const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto written_at = std::chrono::file_clock::to_sys(written);
  const auto now = news.clock.now();
  if (written_at > now) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now - written_at).count();
}

bool has_entries(const json& document) {
  const json* entries = json_member(document, "entries");
  return entries != nullptr && entries->is_array();
}

}  // namespace

std::optional<StoredDocument> read_stored_document(const News& news, const model::Core& core, const fs::path& path) {
  if (!storage::refuse_links(core.links, path).ok()) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)) || ec) return std::nullopt;
  const Result<std::string> text = platform::read_regular_file(path, model::kWholeFileCap);
  if (!text.ok() || !is_valid_utf8(*text)) return std::nullopt;
  std::optional<json> value = parse_json(*text);
  if (!value) return std::nullopt;
  return StoredDocument{std::move(*value), file_age_seconds(news, path)};
}

CachedDocument fetch_cached_json(const News& news, model::Core& core, const fs::path& path, std::string_view url) {
  std::optional<StoredDocument> stored = read_stored_document(news, core, path);
  if (stored && stored->age_seconds && *stored->age_seconds <= kFeedCacheSeconds) {
    return {std::move(stored->value), false};
  }
  Result<json> fetched = network::fetch_json(news.http, url, std::nullopt, {});
  if (fetched.ok() && has_entries(*fetched)) {
    (void)storage::save_json_pretty(*core.files, core.links, path, *fetched);
    return {std::move(*fetched), false};
  }
  if (stored) return {std::move(stored->value), true};
  return {std::nullopt, false};
}

}  // namespace tolm::news
