#include "commands/arguments.h"

#include <utility>

#include "base/json_member.h"

namespace tolm::commands {
Result<std::string> require_str_arg(const nlohmann::json& args, std::string_view key) {
  std::optional<std::string> text = optional_str_arg(args, key);
  if (!text) return fail("Missing " + std::string(key) + ".");
  return std::move(*text);
}

std::optional<std::string> optional_str_arg(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = json_member(args, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool flag_arg(const nlohmann::json& args, std::string_view key) { return optional_bool_arg(args, key).value_or(false); }

std::optional<bool> optional_bool_arg(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = json_member(args, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<uint64_t> number_arg(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = json_member(args, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<uint64_t>(value->get<int64_t>());
  return std::nullopt;
}

const nlohmann::json* array_arg(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = json_member(args, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

std::optional<std::string> json_as_str(const nlohmann::json& value) { return optional_str_arg(value, "gameId"); }

}  // namespace tolm::commands
