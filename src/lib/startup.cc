#include "lib/startup.h"

#include <cstdio>
#include <optional>

#include "lib/app_folders.h"
#include "lib/launcher.h"

namespace tolm::lib {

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

  // Pool threads may still be answering a call when the event loop ends; the launcher they
  // reach lives until the process exits, so it is never destroyed.
  auto* launcher = new Launcher(options.setup);
  const int status = platform::desktop::DesktopApp::run(config, *launcher);
  std::fflush(nullptr);
  return status;
}

}  // namespace tolm::lib
