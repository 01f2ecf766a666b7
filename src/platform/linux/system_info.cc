#include "platform/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <sstream>

#include "platform/posix_file.h"

namespace tolm::platform {

std::optional<uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  // totalram counts units of mem_unit bytes; the product saturates rather than wraps.
  const uint64_t units = info.totalram;
  const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  if (units > UINT64_MAX / unit) return UINT64_MAX;
  return units * unit;
}

namespace {

// os-release's files are a few hundred bytes; anything far larger is no such file.
constexpr uint64_t kMaxOsReleaseBytes = 65536;

// A value as a shell reads it: inside double quotes a backslash keeps the next character, inside
// single quotes everything stays as it is.
std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> os_pretty_name(const std::filesystem::path& os_release) {
  const Result<std::string> text = read_regular_file(os_release, kMaxOsReleaseBytes);
  if (!text) return std::nullopt;
  std::optional<std::string> name;
  std::istringstream lines(*text);
  constexpr std::string_view kKey = "PRETTY_NAME=";
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(kKey)) name = unquoted(std::string_view(line).substr(kKey.size()));
  }
  if (name && name->empty()) return std::nullopt;
  return name;
}

std::optional<std::string> os_pretty_name() { return os_pretty_name("/etc/os-release"); }

OperatingSystem host_operating_system() {
  OperatingSystem os{.name = "linux", .arch = "", .version = ""};
  struct utsname names {};
  if (::uname(&names) == 0) {
    os.arch = names.machine;
    os.version = names.release;
  }
  return os;
}

}  // namespace tolm::platform
