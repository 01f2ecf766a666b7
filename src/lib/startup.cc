#include "lib/startup.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "lib/app_folders.h"
#include "lib/launcher.h"

namespace tolm::lib {
namespace {

// The icon folder the build puts beside the executable; empty when the executable's own path
// cannot be read.
std::string shipped_icon_folder() {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return (executable.parent_path() / "icons").string();
}

}  // namespace

int run(const RunOptions& options) {
  std::string web_data;
  std::string web_cache;
  if (const auto state = local_state_folder(); state.ok()) web_data = (*state / "webview").string();
  if (const auto cache = local_cache_folder(); cache.ok()) web_cache = (*cache / "webview").string();

  const WindowConfig window;
  platform::desktop::DesktopConfig config;
  config.app_id = options.app_id;
  config.window_title = window.title;
  config.width = window.width;
  config.height = window.height;
  config.min_width = window.min_width;
  config.min_height = window.min_height;
  config.background = window.background;
  config.content_security_policy = content_security_policy();
  config.web_data_folder = web_data;
  config.web_cache_folder = web_cache;
  config.page_file = options.page;
  config.icon_folder = shipped_icon_folder();

  // Pool threads may still be answering a call when the event loop ends; the launcher they
  // reach lives until the process exits, so it is never destroyed.
  auto* launcher = new Launcher(options.setup);
  const int status = platform::desktop::DesktopApp::run(config, *launcher);
  std::fflush(nullptr);
  return status;
}

}  // namespace tolm::lib
