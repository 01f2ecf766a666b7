// Full patch-notes documents: the content-path rule, their files under cache/patch-notes, and the
// op that answers one.
#include "base/json_member.h"
#include "network/fetch.h"
#include "news/news.h"
#include "news/news_entries.h"

namespace tolm::news {
namespace {
using nlohmann::json;

constexpr std::string_view kPathPrefix = "javaPatchNotes/";
constexpr size_t kMaxPathBytes = 159;
constexpr std::string_view kJsonSuffix = ".json";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool has_text_body(const json& document) { return json_text_member(document, "body") != nullptr; }

json answer_of(const json& document) {
  return json{
      {"body", json_member_or_null(document, "body")},
      {"image", resolve_launcher_content_url(json_member_or_null(json_member_or_null(document, "image"), "url"))},
      {"title", json_member_or_null(document, "title")},
      {"version", json_member_or_null(document, "version")}};
}

}  // namespace

bool is_valid_content_path(std::string_view path) {
  if (path.size() > kMaxPathBytes) return false;
  std::string_view name = path;
  if (name.starts_with(kPathPrefix)) name.remove_prefix(kPathPrefix.size());
  if (name.size() < kJsonSuffix.size() || !name.ends_with(kJsonSuffix)) return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

std::string patch_notes_file_name(std::string_view path) {
  std::string name = "patch-" + std::string(path);
  for (char& c : name) {
    if (c == '/') c = '~';
  }
  return name;
}

Result<json> fetch_patch_notes(const News& news, model::Core& core, std::string_view content_path) {
  if (!is_valid_content_path(content_path)) return fail(kPatchNotesNotAllowed);
  const model::DataLayout layout = core.layout();
  const std::filesystem::path file = layout.patch_notes_document(patch_notes_file_name(content_path));
  if (std::optional<StoredDocument> stored = read_stored_document(news, core, file)) {
    if (has_text_body(stored->value)) return answer_of(stored->value);
  }
  const std::string url = std::string(kContentRoot) + "/v2/" + std::string(content_path);
  const Result<json> fetched = network::fetch_json(news.http, url, std::nullopt, {});
  if (!fetched.ok() || !has_text_body(*fetched)) return fail(kPatchNotesOffline);
  // The atomic write makes the folder; a failure leaves the answer as it is.
  store_cached_document(core, file, *fetched);
  return answer_of(*fetched);
}

}  // namespace tolm::news
