// The checks on news entries that the official news, the feed and the patch notes share. Pure;
// any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tolm::news {

// Titles of this many bytes or more are refused.
inline constexpr size_t kTitleByteLimit = 500;

// A Java news entry fit to show: its `title` is text shorter than kTitleByteLimit bytes that is
// not only white space, its `readMoreLink` passes is_allowed_article_link and its `newsType` is
// an array holding "Java". The date is not looked at.
bool is_java_news_entry(const nlohmann::json& entry);

}  // namespace tolm::news
