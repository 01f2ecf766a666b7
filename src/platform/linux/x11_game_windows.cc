#include "platform/linux/x11_game_windows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tolm::platform {
namespace {

// XCB hands every reply over to be freed with free().
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// A window counts as shown from this size up, in both directions.
constexpr uint16_t kLargerThan = 100;
constexpr uint32_t kMaxProtocols = 64;

class X11Display final : public WindowDisplay {
 public:
  X11Display(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
    net_wm_pid_ = intern("_NET_WM_PID");
    wm_protocols_ = intern("WM_PROTOCOLS");
    wm_delete_window_ = intern("WM_DELETE_WINDOW");
    resources_ = has_client_ids();
  }
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display() override { xcb_disconnect(connection_); }

  std::optional<WindowId> find_process_window(uint32_t pid) override {
    const std::vector<xcb_window_t> windows = candidates();
    const std::vector<std::optional<uint32_t>> owners = owners_of(windows);
    std::vector<xcb_window_t> owned;
    for (size_t i = 0; i < windows.size(); ++i) {
      if (owners[i] == pid) owned.push_back(windows[i]);
    }
    return first_shown(owned);
  }

  bool accepts_close_request(WindowId window) override {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection_, 0, window, wm_protocols_, XCB_ATOM_ATOM, 0, kMaxProtocols);
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return wm_delete_window_ != XCB_ATOM_NONE && std::find(atoms, atoms + count, wm_delete_window_) != atoms + count;
  }

  bool request_close(WindowId window) override {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wm_protocols_;
    message.data.data32[0] = wm_delete_window_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t cookie = xcb_send_event_checked(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                            reinterpret_cast<const char*>(&message));
    const Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    return error == nullptr;
  }

 private:
  xcb_atom_t intern(std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data());
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The X-Resource extension answers client ids from version 1.2 on.
  bool has_client_ids() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
    if (extension == nullptr || !extension->present) return false;
    const Reply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
    return version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }

  std::vector<xcb_window_t> children_of(xcb_query_tree_cookie_t cookie) {
    const Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection_, cookie, nullptr));
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
  }

  // The root's children and, right after each, its own children: a reparenting window manager
  // puts the game's window inside a frame of its own.
  std::vector<xcb_window_t> candidates() {
    const std::vector<xcb_window_t> top = children_of(xcb_query_tree(connection_, root_));
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(top.size());
    for (const xcb_window_t window : top) cookies.push_back(xcb_query_tree(connection_, window));
    std::vector<xcb_window_t> windows;
    for (size_t i = 0; i < top.size(); ++i) {
      windows.push_back(top[i]);
      const std::vector<xcb_window_t> inner = children_of(cookies[i]);
      windows.insert(windows.end(), inner.begin(), inner.end());
    }
    return windows;
  }

  std::vector<std::optional<uint32_t>> owners_of(const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
      cookies.push_back(xcb_get_property(connection_, 0, window, net_wm_pid_, XCB_ATOM_CARDINAL, 0, 1));
    }
    std::vector<std::optional<uint32_t>> owners(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
      const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookies[i], nullptr));
      if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
          xcb_get_property_value_length(reply.get()) >= 4) {
        owners[i] = *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
      }
    }
    if (resources_) fill_client_pids(windows, owners);
    return owners;
  }

  // The process ids of the clients that made the windows still without an owner.
  void fill_client_pids(const std::vector<xcb_window_t>& windows, std::vector<std::optional<uint32_t>>& owners) {
    std::vector<std::pair<size_t, xcb_res_query_client_ids_cookie_t>> cookies;
    for (size_t i = 0; i < windows.size(); ++i) {
      if (owners[i]) continue;
      const xcb_res_client_id_spec_t wanted{windows[i], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      cookies.emplace_back(i, xcb_res_query_client_ids(connection_, 1, &wanted));
    }
    for (const auto& [index, cookie] : cookies) {
      const Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(connection_, cookie, nullptr));
      if (!reply) continue;
      for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
           xcb_res_client_id_value_next(&it)) {
        // Each answer names the kind of id it holds, then the id's words.
        [[maybe_unused]] const auto& [answered, words] = *it.data;
        if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
          owners[index] = *xcb_res_client_id_value_value(it.data);
          break;
        }
      }
    }
  }

  // The first window that is viewable and larger than 100 × 100.
  std::optional<WindowId> first_shown(const std::vector<xcb_window_t>& windows) {
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
      cookies.emplace_back(xcb_get_window_attributes(connection_, window), xcb_get_geometry(connection_, window));
    }
    std::optional<WindowId> found;
    for (size_t i = 0; i < windows.size(); ++i) {
      // Every reply is collected, so none is left waiting in the connection.
      const Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(connection_, cookies[i].first, nullptr));
      const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, cookies[i].second, nullptr));
      if (!found && attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
          geometry->width > kLargerThan && geometry->height > kLargerThan) {
        found = windows[i];
      }
    }
    return found;
  }

  xcb_connection_t* const connection_;
  const xcb_window_t root_;
  xcb_atom_t net_wm_pid_ = XCB_ATOM_NONE;
  xcb_atom_t wm_protocols_ = XCB_ATOM_NONE;
  xcb_atom_t wm_delete_window_ = XCB_ATOM_NONE;
  bool resources_ = false;
};

}  // namespace

std::unique_ptr<WindowDisplay> X11GameWindows::open() const {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return NoGameWindows().open();
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return NoGameWindows().open();
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return NoGameWindows().open();
  }
  return std::make_unique<X11Display>(connection, screens.data->root);
}

}  // namespace tolm::platform
