// The categories a provider offers for one content kind, as the Discover view's filter chips,
// and the cache that keeps each list for an hour: the lists change rarely and the view asks
// whenever its source or kind changes. The op itself is content_categories (content.h).
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The order of Modrinth's list: group "categories" before every other group, then by label in
// byte order; the other groups are not told apart. Strict weak order for std::stable_sort.
bool compare_categories(const CategoryEntry& a, const CategoryEntry& b);

// CurseForge's list, sorted stably by label alone in byte order.
void sort_by_label(std::vector<CategoryEntry>& entries);

// The category entries of Modrinth's tag list for `kind`, in the provider's order: elements whose
// "project_type" is the kind and whose "name" passes is_category_name.
std::vector<CategoryEntry> read_modrinth_categories(const nlohmann::json& reply, std::string_view kind);

// The entries of CurseForge's reply ("data"), in the provider's order: elements whose "id" is a
// non-negative whole number and whose "name" is text.
std::vector<CategoryEntry> read_curseforge_categories(const nlohmann::json& reply);

}  // namespace tolm::content
