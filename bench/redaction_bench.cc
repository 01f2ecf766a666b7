// The redaction and crash-rule passes over files, for redaction.bench.sh:
//   tolm-redaction-bench lines IN OUT     redact_text of each line of IN, as the output pump does
//   tolm-redaction-bench whole IN OUT     redact_text of IN at once
//   tolm-redaction-bench classify LOG CRASH   classify_crash of the two texts; prints the code or "none"
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>

#include "crash/crash_rules.h"
#include "diagnostics/redaction.h"

namespace {

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolm-redaction-bench lines|whole|classify A B\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string input = read_all(argv[2]);
  if (mode == "classify") {
    const std::optional<tolm::crash::CrashFinding> found =
        tolm::crash::classify_crash(input, read_all(argv[3]), {}, 4096, 16384);
    std::cout << (found ? found->code : "none") << "\n";
    return 0;
  }
  std::ofstream out(argv[3], std::ios::binary);
  if (mode == "whole") {
    const std::string redacted = tolm::diagnostics::redact_text(input, {});
    out.write(redacted.data(), static_cast<std::streamsize>(redacted.size()));
    return 0;
  }
  std::string redacted;
  redacted.reserve(input.size());
  for (size_t at = 0; at < input.size();) {
    const size_t feed = input.find('\n', at);
    const size_t end = feed == std::string::npos ? input.size() : feed;
    redacted += tolm::diagnostics::redact_text(std::string_view(input).substr(at, end - at), {});
    if (feed != std::string::npos) redacted += '\n';
    at = end + 1;
  }
  out.write(redacted.data(), static_cast<std::streamsize>(redacted.size()));
  return 0;
}
