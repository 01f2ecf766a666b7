#include "news/news_entries.h"

#include "base/json_member.h"
#include "base/utf8.h"
#include "news/news.h"

namespace tolm::news {

bool is_java_news_entry(const nlohmann::json& entry) {
  const std::string* title = json_text_member(entry, "title");
  if (title == nullptr || title->size() >= kTitleByteLimit || trim_white_space(*title).empty()) return false;
  const std::string* link = json_text_member(entry, "readMoreLink");
  if (link == nullptr || !is_allowed_article_link(*link)) return false;
  const nlohmann::json* kinds = json_member(entry, "newsType");
  if (kinds == nullptr || !kinds->is_array()) return false;
  for (const nlohmann::json& kind : *kinds) {
    if (kind.is_string() && kind.get_ref<const std::string&>() == "Java") return true;
  }
  return false;
}

}  // namespace tolm::news
