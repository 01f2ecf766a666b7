#include "platform/linux/engine_environment.h"

#include <cstdlib>

namespace tolm::platform {
namespace {

struct EngineSetting {
  const char* name;
  const char* value;
};

constexpr EngineSetting kEngineSettings[] = {
    // The web process paints the page's tiles on the processor and composites them as before, so
    // WebGL and the page's animations are unchanged. Painting through the GPU keeps a shader,
    // texture and glyph cache in the web process: on a software GL that was about 50 MiB of the
    // idle program (a sixth of it), for the same picture.
    {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
};

// Written once by set_engine_environment, before any other thread runs; only read after it.
std::vector<std::string>& names_set() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_engine_environment() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const EngineSetting& setting : kEngineSettings) {
    if (std::getenv(setting.name) != nullptr) continue;
    if (::setenv(setting.name, setting.value, 0) == 0) names_set().emplace_back(setting.name);
  }
}

const std::vector<std::string>& engine_variables_set() { return names_set(); }

}  // namespace tolm::platform
