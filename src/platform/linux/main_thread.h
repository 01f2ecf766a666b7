// Carrying work to the GLib main loop from any thread.
#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <memory>

namespace tolm::platform::desktop {

// Runs `work` on the main loop, after everything posted before it (also when posted from the main
// thread itself). Any thread.
inline void post_to_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `work` on the main loop and waits for its value; on the main thread it runs at once.
template <class T>
T call_on_main(std::function<T()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  post_to_main([promise, work = std::move(work)] { promise->set_value(work()); });
  return future.get();
}

}  // namespace tolm::platform::desktop
