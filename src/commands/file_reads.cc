#include "commands/file_reads.h"

#include <algorithm>
#include <fstream>

#include "model/whole_file.h"

namespace tolm::commands {

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  const Result<std::string> text = model::read_whole_file(path);
  if (!text.ok()) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string read_file_tail(const std::filesystem::path& path, uint64_t max_bytes) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "";
  const std::streamoff size = file.tellg();
  if (size <= 0) return "";
  const auto length = static_cast<std::streamoff>(std::min<uint64_t>(static_cast<uint64_t>(size), max_bytes));
  if (!file.seekg(size - length)) return "";
  std::string bytes(static_cast<size_t>(length), '\0');
  file.read(bytes.data(), length);
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

}  // namespace tolm::commands
