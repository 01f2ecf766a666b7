// Reading the providers' JSON, which the launcher copies into its own records member by member:
// a member that is missing, or read from a value that is no object, reads as null, so a reply of
// an unexpected shape fills a record with nulls instead of failing. All pure; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolm::content {

// value[key] when `value` is an object that has the key; else null.
nlohmann::json member(const nlohmann::json& value, std::string_view key);

// The text of value[key], or nothing when it is missing or of another type.
std::optional<std::string> text_member(const nlohmann::json& value, std::string_view key);

// value[outer][inner], each step as member does.
nlohmann::json member(const nlohmann::json& value, std::string_view outer, std::string_view inner);

// value[key] when it is an array; else an empty array.
nlohmann::json array_member(const nlohmann::json& value, std::string_view key);

// value[key] when it is a non-negative whole number that fits 64 bits; else 0.
uint64_t whole_number_member(const nlohmann::json& value, std::string_view key);

// The decimal text of a non-negative whole JSON number (42 and 42.0 give "42"); null for
// anything else (-1, 1.5, "42", a number beyond 64 bits).
nlohmann::json decimal_id(const nlohmann::json& value);

// The "name" text of each element of the array value[key], in order; elements without a text
// name are skipped; [] when value[key] is not an array.
nlohmann::json name_texts(const nlohmann::json& value, std::string_view key);

// One {title, url} per element of the array value[key], each copied as member reads it, in
// order; [] when value[key] is not an array.
nlohmann::json gallery_items(const nlohmann::json& value, std::string_view key);

// The project's page on the Modrinth web site: "https://modrinth.com/" + the project type ("mod"
// when `project_type` is not text) + "/" + `slug`.
std::string modrinth_page_url(const nlohmann::json& project_type, std::string_view slug);

}  // namespace tolm::content
