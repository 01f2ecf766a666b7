// Reading the small files of the data directory that the inline ops answer from. Neither read
// fails: a file that is missing, unreadable or damaged gives nothing (or less). Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolm::commands {

// The file's JSON value, or nothing when it cannot be read whole or is not JSON.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path);

// The file's last `max_bytes` bytes (all of a shorter file), read from that offset on, so a large
// file costs only its end; "" when it cannot be read. A file that grows meanwhile gives what the
// read returned.
std::string read_file_tail(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace tolm::commands
