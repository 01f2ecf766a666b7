/*
 * Gives each piece of session work its own detached thread, which nobody joins.
 */
#include "engine/engine.h"

#include <thread>
#include <utility>

#include "base/not_built.h"

namespace tolm::engine {

SessionThreadStarter detached_session_threads() {
  return [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

}  // namespace tolm::engine
