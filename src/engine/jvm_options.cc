// The check of the user's own JVM options, run when a game's settings are stored and again at
// every launch, and the refusal of the same dangerous options where version metadata brings them.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "engine/engine.h"

namespace tolm::engine {
namespace {

constexpr const char* kOptionsRefused =
    "Advanced arguments accept up to 32 -XX: or -D options, one per line. Memory, classpath, agents, and launch "
    "identity are managed by TOLM.";
constexpr std::size_t kMaxOptions = 32;
constexpr std::size_t kMaxOptionBytes = 512;

// Options that run commands, load code into the JVM, or read further options that would escape
// these checks.
constexpr std::array<std::string_view, 7> kRefusedPrefixes = {
    "-XX:OnError", "-XX:OnOutOfMemoryError", "-XX:VMOptionsFile", "-XX:Flags", "-javaagent", "-agentlib", "-agentpath"};

bool refused_prefix(std::string_view option) {
  return std::any_of(kRefusedPrefixes.begin(), kRefusedPrefixes.end(),
                     [option](std::string_view prefix) { return option.starts_with(prefix); });
}

bool acceptable(std::string_view option) {
  if (option.size() > kMaxOptionBytes) return false;
  if (option.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) return false;
  if (!option.starts_with("-XX:") && !option.starts_with("-D")) return false;
  if (refused_prefix(option)) return false;
  const std::string lowered = ascii_lower(option);
  return lowered.find("java.class.path") == std::string::npos && lowered.find("java.library.path") == std::string::npos;
}

}  // namespace

Status parse_advanced_jvm_options(const std::vector<std::string>& options) {
  if (options.size() > kMaxOptions) return fail(kOptionsRefused);
  if (!std::all_of(options.begin(), options.end(), [](const std::string& option) { return acceptable(option); })) {
    return fail(kOptionsRefused);
  }
  return ok_status();
}

Status refuse_metadata_jvm_options(const std::vector<std::string>& arguments) {
  if (std::any_of(arguments.begin(), arguments.end(),
                  [](const std::string& argument) { return refused_prefix(argument); })) {
    return fail(kOptionsRefused);
  }
  return ok_status();
}

}  // namespace tolm::engine
