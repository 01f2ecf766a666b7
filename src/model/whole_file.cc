#include "model/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/os_error.h"

namespace tolm::model {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return last_os_failure();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return last_os_failure();
  return bytes;
}

}  // namespace tolm::model
