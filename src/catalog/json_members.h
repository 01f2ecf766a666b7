// Reading members of outside JSON documents (version metadata, catalogs) by key, where a missing
// member and a member of another type both count as absent. Never throws.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolm::catalog {

// The member `key` of `value` when `value` is an object that has it, else nullptr.
inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// The member `key` when it is text, else nullptr.
inline const std::string* text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = member(value, key);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// `value` when it is an integer from 0 to 2^64-1, however it was made (parsed or built).
inline std::optional<uint64_t> non_negative_integer(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  const auto signed_value = value->get<int64_t>();
  return signed_value >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(signed_value)) : std::nullopt;
}

}  // namespace tolm::catalog
