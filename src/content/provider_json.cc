/*
 * Reads members out of JSON whose shape isn't guaranteed, giving null, an empty array or 0 where
 * the expected value is missing. The readers are layered on the single-key lookup, so a wrong type
 * at one level carries through as null rather than an exception.
 */
#include "content/provider_json.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/json_member.h"
#include "network/service_hosts.h"

namespace tolm::content {

nlohmann::json member(const nlohmann::json& value, std::string_view key) { return json_member_or_null(value, key); }

std::optional<std::string> text_member(const nlohmann::json& value, std::string_view key) {
  const std::string* found = json_text_member(value, key);
  if (found == nullptr) return std::nullopt;
  return *found;
}

nlohmann::json member(const nlohmann::json& value, std::string_view outer, std::string_view inner) {
  return member(member(value, outer), inner);
}

nlohmann::json array_member(const nlohmann::json& value, std::string_view key) {
  nlohmann::json found = member(value, key);
  return found.is_array() ? found : nlohmann::json::array();
}

// A float reads as 0 even when it is whole, so 42.0 gives 0 here while decimal_id gives "42". The
// signed branch serves integers that the library holds as signed, and -1 gives 0.
uint64_t whole_number_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json found = member(value, key);
  if (found.is_number_unsigned()) return found.get<uint64_t>();
  if (found.is_number_integer() && found.get<int64_t>() >= 0) return static_cast<uint64_t>(found.get<int64_t>());
  return 0;
}

nlohmann::json decimal_id(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    return number >= 0 ? nlohmann::json(std::to_string(number)) : nlohmann::json(nullptr);
  }
  if (value.is_number_float()) {
    // The range is tested before the cast, because converting a double outside the target's range
    // is undefined behaviour. NaN fails the first comparison and ends as null, as does 1.5 at the
    // trunc test.
    const double number = value.get<double>();
    // 2^64 as a double: every whole value below it converts exactly.
    if (number >= 0 && number < 18446744073709551616.0 && std::trunc(number) == number) {
      return std::to_string(static_cast<uint64_t>(number));
    }
  }
  return nullptr;
}

nlohmann::json name_texts(const nlohmann::json& value, std::string_view key) {
  nlohmann::json names = nlohmann::json::array();
  for (const nlohmann::json& element : array_member(value, key)) {
    nlohmann::json name = member(element, "name");
    if (name.is_string()) names.push_back(std::move(name));
  }
  return names;
}

nlohmann::json gallery_items(const nlohmann::json& value, std::string_view key) {
  nlohmann::json items = nlohmann::json::array();
  for (const nlohmann::json& element : array_member(value, key)) {
    // Unlike name_texts, no element is dropped: one without a title or url still yields an item,
    // with null in that place.
    items.push_back({{"title", member(element, "title")}, {"url", member(element, "url")}});
  }
  return items;
}

std::string modrinth_page_url(const nlohmann::json& project_type, std::string_view slug) {
  const std::string type = project_type.is_string() ? project_type.get<std::string>() : "mod";
  return "https://" + std::string(network::kModrinthSiteHost) + "/" + type + "/" + std::string(slug);
}

}  // namespace tolm::content
