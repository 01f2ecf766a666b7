// Reading numbers of outside JSON documents (version metadata, catalogs); members are read with
// base/json_member.h. Never throws.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/json_member.h"

namespace tolm::catalog {

// `value` when it is an integer from 0 to 2^64-1, however it was made (parsed or built).
inline std::optional<uint64_t> non_negative_integer(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  const auto signed_value = value->get<int64_t>();
  return signed_value >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(signed_value)) : std::nullopt;
}

}  // namespace tolm::catalog
