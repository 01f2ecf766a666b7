// Reading members of JSON documents from outside (metadata, catalogs, service answers, the page's
// arguments) by key, where a missing member and a member of another type both count as absent.
// Plain functions; never throw; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolm {

// The member `key` of `value` when `value` is an object that has it, else nullptr.
inline const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// The same through a pointer, nullptr giving nullptr, so that lookups chain.
inline const nlohmann::json* json_member(const nlohmann::json* value, std::string_view key) {
  return value == nullptr ? nullptr : json_member(*value, key);
}

// The member `key` when it is text, else nullptr.
inline const std::string* json_text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = json_member(value, key);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The same through a pointer, nullptr giving nullptr, so that lookups chain.
inline const std::string* json_text_member(const nlohmann::json* value, std::string_view key) {
  return value == nullptr ? nullptr : json_text_member(*value, key);
}

// `member` where it stands, or a null value when it is absent: read in place, never copied.
inline const nlohmann::json& json_or_null(const nlohmann::json* member) {
  static const nlohmann::json kAbsent;
  return member != nullptr ? *member : kAbsent;
}

// The member `key` as it stands, null when `value` has none (or is not an object).
inline nlohmann::json json_member_or_null(const nlohmann::json& value, std::string_view key) {
  return json_or_null(json_member(value, key));
}

}  // namespace tolm
