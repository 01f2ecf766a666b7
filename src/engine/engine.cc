#include "engine/engine.h"

#include <thread>
#include <utility>

#include "platform/not_built.h"

namespace tolm::engine {

SessionThreadStarter detached_session_threads() {
  return [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

Status stop_game(const Engine&, model::Core&, std::string_view) { return not_built(); }

}  // namespace tolm::engine
