// The categories a provider offers for one content kind, as the Discover view's filter chips,
// and the cache that keeps each list for an hour: the lists change rarely and the view asks
// whenever its source or kind changes. Each provider's reader (read_modrinth_categories,
// read_curseforge_categories) reads and orders its list. The op itself is content_categories
// (content.h).
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/curseforge_reader.h"
#include "content/modrinth_reader.h"

namespace tolm::content {

struct CategoryEntry {
  std::string group;  // the heading it is shown under
  std::string id;     // what search takes in `categories`
  std::string label;  // what the chip shows

  bool operator==(const CategoryEntry&) const = default;
};

// {group, id, label}.
void to_json(nlohmann::json& out, const CategoryEntry& entry);

// The fetched lists by key ("<provider>:<kind>"), at most one record per key, each with the
// monotonic time it was fetched. Its own lock guards it and is held only to look up or to
// replace, never across a request; any thread.
class CategoryCache {
 public:
  // A record is fresh while its age in whole seconds is at most this.
  static constexpr std::chrono::seconds kFreshFor{3599};

  // A copy of the list under `key` when its record is fresh at `now`.
  std::optional<std::vector<CategoryEntry>> fresh(std::string_view key,
                                                  std::chrono::steady_clock::time_point now) const;
  // Puts `list` under `key`, fetched at `fetched`, in place of any record of that key.
  void replace(const std::string& key, std::vector<CategoryEntry> list, std::chrono::steady_clock::time_point fetched);
  // How many records it holds.
  size_t size() const;

 private:
  struct Record {
    std::string key;
    std::vector<CategoryEntry> list;
    std::chrono::steady_clock::time_point fetched;
  };
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

// The label of a category name: split at every "-" and "_", empty pieces dropped, each piece's
// first letter upper-cased, joined with single spaces ("world-gen" gives "World Gen", "__a--b_"
// gives "A B"). Names reach it as search spells them (ASCII); any other first character is kept.
std::string category_label(std::string_view name);

}  // namespace tolm::content
