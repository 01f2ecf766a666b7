// The news against the launcher-content service of FakeServices: the two feed documents and any
// full patch-notes document, each served from a value the test may change, an offline switch,
// and cache files aged against the fake clock.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "network/shared_client.h"
#include "news/news.h"
#include "support/fake_clock.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::news {

inline constexpr const char* kContentHost = "launchercontent.mojang.com";
inline const std::string kNews = "/v2/news.json";  // the news document's path there
inline constexpr const char* kArticle = "https://www.minecraft.net/en-us/article/caves";

// A news entry; `types` is its newsType.
inline nlohmann::json article(const std::string& title, const std::string& date, const std::string& link = kArticle,
                              nlohmann::json types = {"Java"}) {
  return {{"id", title},
          {"title", title},
          {"date", date},
          {"readMoreLink", link},
          {"newsType", std::move(types)},
          {"text", "About " + title}};
}

// A patch-notes list entry.
inline nlohmann::json patch_note(const std::string& version, const std::string& date,
                                 const std::string& type = "release", const std::string& path = "") {
  return {{"id", version},
          {"title", "Minecraft " + version},
          {"version", version},
          {"type", type},
          {"date", date},
          {"shortText", "Notes of " + version},
          {"contentPath", path.empty() ? "release-notes-" + version + ".json" : path}};
}

inline nlohmann::json entries(std::vector<nlohmann::json> items) {
  return {{"version", 1}, {"entries", std::move(items)}};
}

class NewsTest : public ::testing::Test {
 protected:
  NewsTest() {
    serve("/v2/news.json", news_document);
    serve("/v2/javaPatchNotes.json", notes_document);
  }

  std::filesystem::path data_dir() const { return root / "data"; }
  std::filesystem::path news_cache() const { return core->layout().official_news_cache(); }
  std::filesystem::path notes_cache() const { return core->layout().patch_notes_list_cache(); }

  // Serves `document` (read at each request) at `path` of the content host, or an empty 404 while
  // offline.
  void serve(const std::string& path, std::shared_ptr<nlohmann::json> document) {
    services.on(kContentHost, path, [this, document](const testing::LoggedRequest&) {
      std::lock_guard lock(mutex);
      if (offline) return testing::Reply::text(404, "");
      return testing::Reply::text(200, document->dump());
    });
  }
  void serve(const std::string& path, const nlohmann::json& document) {
    serve(path, std::make_shared<nlohmann::json>(document));
  }

  void go_offline() {
    std::lock_guard lock(mutex);
    offline = true;
  }

  size_t requests(const std::string& path) const { return services.requests(kContentHost, path).size(); }

  // Stores `document` at `path` as the program does and dates its last write `age` before the fake
  // clock's now (a negative age lies in the future).
  void store(const std::filesystem::path& path, const nlohmann::json& document, std::chrono::seconds age) {
    testing::write_file(path, document.dump(2));
    set_age(path, age);
  }

  void set_age(const std::filesystem::path& path, std::chrono::seconds age) const {
    const auto written = clock.now() - age;
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch());
    timespec times[2];
    for (timespec& time : times) {
      time.tv_sec = static_cast<time_t>(since_epoch.count() / 1'000'000'000);
      time.tv_nsec = static_cast<long>(since_epoch.count() % 1'000'000'000);
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  std::shared_ptr<nlohmann::json> news_document = std::make_shared<nlohmann::json>(entries({}));
  std::shared_ptr<nlohmann::json> notes_document = std::make_shared<nlohmann::json>(entries({}));
  std::mutex mutex;
  bool offline = false;  // under `mutex`
  testing::TempDataDir root;
  testing::FakeServices services;
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper};
  testing::FakeClock clock;
  const News news{http, clock};
  std::shared_ptr<model::Core> core = testing::core_with_games(data_dir(), {});
};

inline std::string error_of(const Result<nlohmann::json>& reply) {
  return reply.ok() ? "(answered " + reply->dump() + ")" : reply.error();
}

}  // namespace tolm::news
