// A stand-in for a game with a window, for the session and window tests: it opens a window on
// the display, prints "shown" once the window is viewable, and then waits for the window
// manager's close request.
//   fake_window_game [--close=honour|ignore|none] [--size=N] [--no-pid] [--exit=CODE]
// --close: honour (the default) lists WM_DELETE_WINDOW and exits with CODE on it; ignore lists
// it and goes on; none does not list it. --size: the window's width and height (300). --no-pid:
// no _NET_WM_PID, so only the X server knows the window's process.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

int main(int argc, char** argv) {
  std::string close = "honour";
  uint16_t size = 300;
  bool with_pid = true;
  int exit_code = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.rfind("--close=", 0) == 0) close = argument.substr(8);
    if (argument.rfind("--size=", 0) == 0) size = static_cast<uint16_t>(std::atoi(argv[i] + 7));
    if (argument == "--no-pid") with_pid = false;
    if (argument.rfind("--exit=", 0) == 0) exit_code = std::atoi(argv[i] + 7);
  }
  // A display busy with the other tests' clients can refuse a connection for a moment: try again
  // for up to ten seconds before giving up.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  for (int attempt = 0; xcb_connection_has_error(connection) != 0; ++attempt) {
    if (attempt == 100) {
      std::fprintf(stderr, "no display (xcb error %d)\n", xcb_connection_has_error(connection));
      return 2;
    }
    xcb_disconnect(connection);
    ::usleep(100'000);
    connection = xcb_connect(nullptr, nullptr);
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, size, size, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  const xcb_atom_t protocols = intern(connection, "WM_PROTOCOLS");
  const xcb_atom_t delete_window = intern(connection, "WM_DELETE_WINDOW");
  if (close != "none") {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &delete_window);
  }
  if (with_pid) {
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, intern(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
  }
  xcb_map_window(connection, window);
  xcb_flush(connection);
  bool shown = false;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAP_NOTIFY && !shown) {
      shown = true;
      std::printf("shown\n");
      std::fflush(stdout);
    }
    if (type == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (message->type == protocols && message->data.data32[0] == delete_window && close == "honour") {
        std::free(event);
        xcb_disconnect(connection);
        return exit_code;
      }
    }
    std::free(event);
  }
  return 1;
}
