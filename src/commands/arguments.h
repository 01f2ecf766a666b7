// Reading a request's arguments by their kind. `args` is the request's object (a value that is
// not an object has already become {}); every key is looked up by its exact name. Pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::commands {

// A required text: present and a JSON string (an empty one included), else "Missing <key>.".
Result<std::string> require_str_arg(const nlohmann::json& args, std::string_view key);

// An optional text: a JSON string, else (absent or any other type) nothing.
std::optional<std::string> optional_str_arg(const nlohmann::json& args, std::string_view key);

// A flag: a JSON boolean, else (absent or any other type) false.
bool flag_arg(const nlohmann::json& args, std::string_view key);

// A JSON boolean, or nothing (absent or any other type): for settings that stay unless given.
std::optional<bool> optional_bool_arg(const nlohmann::json& args, std::string_view key);

// A non-negative JSON integer, or nothing (absent, negative, fractional or any other type).
std::optional<uint64_t> number_arg(const nlohmann::json& args, std::string_view key);

// A JSON array, or null (absent or any other type).
const nlohmann::json* array_arg(const nlohmann::json& args, std::string_view key);

// The `gameId` text of a JSON object, or nothing when the value is no object or the key is
// absent or not a string.
std::optional<std::string> json_as_str(const nlohmann::json& value);

}  // namespace tolm::commands
