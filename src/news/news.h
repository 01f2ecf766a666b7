// The official Java news and patch notes, with their caches. Every call blocks on the network
// (falling back to the caches) and answers one JSON value or one failure text that the
// dispatcher passes on unchanged. Any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"

namespace tolm::news {

// What the news works with: the shared HTTPS client and the clock that ages its caches. Built
// once by the program; everything referred to outlives it.
struct News {
  network::SharedClient& http;
  const platform::Clock& clock;
};

// The newest Java news entry. Fails with "Official news is unavailable while offline.".
Result<nlohmann::json> fetch_official_news(const News& news, model::Core& core);

// {items, cached, fetchedAt}: news and patch-note entries, newest first by `date`, at most 40.
// Fails with "Minecraft news is unavailable while offline.".
Result<nlohmann::json> build_news_feed(const News& news, model::Core& core);

// One patch-notes document. Fails with "Patch notes link is not allowed." or "Patch notes are
// unavailable while offline.".
Result<nlohmann::json> fetch_patch_notes(const News& news, model::Core& core, std::string_view content_path);

// True only for a secure web link to an article page of the official Minecraft web site without
// user name, password or explicit port. Pure.
bool is_allowed_article_link(std::string_view link);

}  // namespace tolm::news
