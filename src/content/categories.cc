#include "content/categories.h"

#include <algorithm>

#include "content/content.h"
#include "content/provider.h"
#include "content/provider_ops.h"

namespace tolm::content {
using nlohmann::json;

void to_json(json& out, const CategoryEntry& entry) {
  out = {{"group", entry.group}, {"id", entry.id}, {"label", entry.label}};
}

std::optional<std::vector<CategoryEntry>> CategoryCache::fresh(std::string_view key,
                                                               std::chrono::steady_clock::time_point now) const {
  std::lock_guard lock(mutex_);
  for (const Record& record : records_) {
    if (record.key != key) continue;
    if (std::chrono::duration_cast<std::chrono::seconds>(now - record.fetched) > kFreshFor) return std::nullopt;
    return record.list;
  }
  return std::nullopt;
}

void CategoryCache::replace(const std::string& key, std::vector<CategoryEntry> list,
                            std::chrono::steady_clock::time_point fetched) {
  std::lock_guard lock(mutex_);
  std::erase_if(records_, [&](const Record& record) { return record.key == key; });
  records_.push_back({key, std::move(list), fetched});
}

size_t CategoryCache::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::string category_label(std::string_view name) {
  std::string label;
  size_t at = 0;
  while (at < name.size()) {
    const size_t end = std::min(name.find_first_of("-_", at), name.size());
    if (end > at) {
      if (!label.empty()) label += ' ';
      const char first = name[at];
      label += first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
      label.append(name.substr(at + 1, end - at - 1));
    }
    at = end + 1;
  }
  return label;
}

Result<json> content_categories(const Content& content, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string kind, read_kind(args));
  TOLM_ASSIGN_OR_RETURN(const ProviderOps* provider, read_provider_ops(args));
  const std::string key = std::string(provider->name) + ":" + kind;
  if (std::optional<std::vector<CategoryEntry>> cached = content.categories.fresh(key, content.clock.monotonic())) {
    return json(*cached);
  }
  TOLM_ASSIGN_OR_RETURN(std::vector<CategoryEntry> entries, provider->categories(content, kind));
  json reply = entries;
  content.categories.replace(key, std::move(entries), content.clock.monotonic());
  return reply;
}

}  // namespace tolm::content
