// The redaction and crash-rule passes over files, for redaction.bench.sh:
//   tolm-redaction-bench lines IN OUT     redact_text of each line of IN, as the output pump does
//   tolm-redaction-bench whole IN OUT     redact_text of IN at once
//   tolm-redaction-bench classify LOG CRASH   classify_crash of the two texts; prints the code or "none"
// The files are read and written as sed reads and writes them: the lines through fixed buffers,
// the whole text mapped from the page cache, so that each side pays the same for the file and the
// figures compare the passes themselves.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "crash/crash_rules.h"
#include "diagnostics/redaction.h"

namespace {

// The file at `path`, mapped read-only with its pages in place; empty when it cannot be read.
std::string_view map_file(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  void* mapped = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    mapped = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  }
  ::close(fd);
  if (mapped == MAP_FAILED) return {};
  return {static_cast<const char*>(mapped), static_cast<size_t>(info.st_size)};
}

// Each line of `in` redacted on its own, read through a fixed buffer as the pump reads the game's
// output, the last line without a line feed included.
void redact_lines(std::FILE* in, std::FILE* out) {
  std::array<char, 65536> buffer{};
  std::string line;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    std::string_view chunk(buffer.data(), n);
    for (size_t feed; (feed = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(feed + 1)) {
      const std::string_view whole =
          line.empty() ? chunk.substr(0, feed) : std::string_view(line.append(chunk, 0, feed));
      const std::string redacted = tolm::diagnostics::redact_text(whole, {});
      std::fwrite(redacted.data(), 1, redacted.size(), out);
      std::fputc('\n', out);
      line.clear();
    }
    line.append(chunk);
  }
  if (!line.empty()) {
    const std::string redacted = tolm::diagnostics::redact_text(line, {});
    std::fwrite(redacted.data(), 1, redacted.size(), out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolm-redaction-bench lines|whole|classify A B\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "classify") {
    const std::optional<tolm::crash::CrashFinding> found =
        tolm::crash::classify_crash(map_file(argv[2]), map_file(argv[3]), {}, 4096, 16384);
    std::cout << (found ? found->code : "none") << "\n";
    return 0;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 1;
  if (mode == "whole") {
    const std::string redacted = tolm::diagnostics::redact_text(map_file(argv[2]), {});
    std::fwrite(redacted.data(), 1, redacted.size(), out);
  } else {
    std::FILE* in = std::fopen(argv[2], "rb");
    if (in == nullptr) return 1;
    redact_lines(in, out);
    std::fclose(in);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
