// The news feed: the Java news and the patch-notes list merged into one list, newest first.
#include <algorithm>
#include <iterator>

#include "base/json_member.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "news/news.h"
#include "news/news_entries.h"

namespace tolm::news {
namespace {
using nlohmann::json;

constexpr size_t kTextLimit = 300;  // characters
constexpr std::string_view kImagesPrefix = "/v2/images/";
constexpr size_t kImagePathLimit = 200;  // bytes; this long or longer is refused

// The first 300 characters of the member when it is text, else the empty text.
std::string cut_text(const json& entry, std::string_view key) {
  const std::string* text = json_text_member(entry, key);
  return text == nullptr ? std::string() : std::string(first_scalars(*text, kTextLimit));
}

json image_of(const json& entry, std::string_view key) {
  return resolve_launcher_content_url(json_member_or_null(json_member_or_null(entry, key), "url"));
}

// The sort key of an item: its date text, or the empty text.
std::string_view date_key(const json& item) {
  const std::string* date = json_text_member(item, "date");
  return date == nullptr ? std::string_view() : std::string_view(*date);
}

bool is_later(const json& a, const json& b) { return date_key(a) > date_key(b); }

std::vector<json> news_items(const json& news) {
  std::vector<json> items;
  const json* entries = json_member(news, "entries");
  if (entries == nullptr || !entries->is_array()) return items;
  for (const json& entry : *entries) {
    if (!is_java_news_entry(entry)) continue;
    json image = image_of(entry, "newsPageImage");
    if (image.is_null()) image = image_of(entry, "playPageImage");
    items.push_back(json{{"date", json_member_or_null(entry, "date")},
                         {"id", json_member_or_null(entry, "id")},
                         {"image", std::move(image)},
                         {"kind", "news"},
                         {"link", entry["readMoreLink"]},
                         {"text", cut_text(entry, "text")},
                         {"title", entry["title"]}});
  }
  return items;
}

std::vector<json> patch_note_items(const json& notes) {
  std::vector<json> items;
  const json* entries = json_member(notes, "entries");
  if (entries == nullptr || !entries->is_array()) return items;
  for (const json& entry : *entries) {
    const std::string* type = json_text_member(entry, "type");
    if (type == nullptr || (*type != "release" && *type != "snapshot")) continue;
    if (json_text_member(entry, "title") == nullptr) continue;
    const std::string* path = json_text_member(entry, "contentPath");
    if (path == nullptr || !is_valid_content_path(*path)) continue;
    items.push_back(json{{"contentPath", *path},
                         {"date", json_member_or_null(entry, "date")},
                         {"id", json_member_or_null(entry, "id")},
                         {"image", image_of(entry, "image")},
                         {"kind", *type},
                         {"text", cut_text(entry, "shortText")},
                         {"title", entry["title"]},
                         {"version", json_member_or_null(entry, "version")}});
  }
  return items;
}

}  // namespace

json resolve_launcher_content_url(const json& value) {
  if (!value.is_string()) return nullptr;
  const std::string& path = value.get_ref<const std::string&>();
  if (path.size() < kImagesPrefix.size() || path.size() >= kImagePathLimit || !path.starts_with(kImagesPrefix)) {
    return nullptr;
  }
  // A browser reads "%2e" as a dot and a backslash as a slash, and would leave /v2/images/ by them.
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
      ascii_lower(path).find("%2e") != std::string::npos) {
    return nullptr;
  }
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return nullptr;
  }
  return std::string(kContentRoot) + path;
}

std::vector<json> merge_news_by_date(std::vector<json> first, std::vector<json> second) {
  std::vector<json> merged;
  merged.reserve(first.size() + second.size());
  // std::merge takes from `second` only when its item is strictly later, so ties keep `first` ahead.
  std::merge(std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()),
             std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()), std::back_inserter(merged),
             is_later);
  return merged;
}

std::vector<json> build_feed_items(const json& news, const json& notes, size_t limit) {
  std::vector<json> from_news = news_items(news);
  std::vector<json> from_notes = patch_note_items(notes);
  std::stable_sort(from_news.begin(), from_news.end(), is_later);
  std::stable_sort(from_notes.begin(), from_notes.end(), is_later);
  std::vector<json> items = merge_news_by_date(std::move(from_news), std::move(from_notes));
  if (items.size() > limit) items.resize(limit);
  return items;
}

Result<json> build_news_feed(const News& news, model::Core& core) {
  const model::DataLayout layout = core.layout();
  const CachedDocument official = fetch_cached_json(news, core, layout.official_news_cache(), kNewsUrl);
  const CachedDocument notes = fetch_cached_json(news, core, layout.patch_notes_list_cache(), kPatchNotesUrl);
  if (!official.document && !notes.document) return fail(kNewsFeedOffline);
  const json none;
  std::vector<json> items = build_feed_items(official.document ? *official.document : none,
                                             notes.document ? *notes.document : none, kFeedLimit);
  return json{{"cached", official.stale || notes.stale},
              {"fetchedAt", format_rfc3339(news.clock.now())},
              {"items", std::move(items)}};
}

}  // namespace tolm::news
