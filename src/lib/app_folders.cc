#include "lib/app_folders.h"

#include <cstdlib>
#include <string>

#include "lib/shell_config.h"

namespace tolm::lib {
namespace fs = std::filesystem;

namespace {

Result<fs::path> user_folder(const char* xdg_variable, const char* home_relative, const char* what) {
  const char* xdg = std::getenv(xdg_variable);
  if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg) / kAppId;
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / home_relative / kAppId;
  return fail(std::string("The local application ") + what + " folder could not be found.");
}

}  // namespace

Result<fs::path> local_state_folder() { return user_folder("XDG_STATE_HOME", ".local/state", "state"); }
Result<fs::path> local_cache_folder() { return user_folder("XDG_CACHE_HOME", ".cache", "cache"); }

}  // namespace tolm::lib
