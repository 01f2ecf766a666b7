#include "news/news.h"

#include "base/not_built.h"

namespace tolm::news {

Result<nlohmann::json> fetch_official_news(const News&, model::Core&) { return not_built(); }
Result<nlohmann::json> build_news_feed(const News&, model::Core&) { return not_built(); }
Result<nlohmann::json> fetch_patch_notes(const News&, model::Core&, std::string_view) { return not_built(); }
// No link counts as an article until the news check is built: "News link is not allowed.".
bool is_allowed_article_link(std::string_view) { return false; }

}  // namespace tolm::news
