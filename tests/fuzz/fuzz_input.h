// What the fuzz targets share: the input as text, and a scratch folder of the process where a
// target that reads from disk writes it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace tolm::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process below the system's temporary folder, emptied for each input.
inline std::filesystem::path fresh_scratch() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tolm-fuzz-" + std::to_string(::getpid()));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tolm::fuzz
