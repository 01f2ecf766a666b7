/*
 * Runs a program in its own home folder, follows its output and exit, and looks at the X display
 * it draws on. A StartedProgram owns one child process and the read end of one pipe; next_line()
 * and wait_exit() take time limits, and wait_exit() keeps the status that terminate() and the
 * destructor rely on. The display functions share no state: each call opens its own Connection,
 * asks the server and closes it again. capture() is the common source of pixels for
 * shows_drawing(), screen_pixel() and save_screenshot().
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

extern char** environ;

namespace tolm::testing {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// When the pipe cannot be made, pid_ and out_ stay -1. When only the spawn fails, pid_ is -1 and
// the pipe is at its end. In both cases next_line() and wait_exit() answer nothing at once and
// terminate() does nothing.
StartedProgram::StartedProgram(const fs::path& program, const fs::path& home, std::vector<std::string> extra_env,
                               Output output) {
  std::vector<std::string> env;
  const char* replaced[] = {"HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME="};
  for (char** e = environ; *e != nullptr; ++e) {
    bool keep = true;
    // The "=" belongs to the prefix, so "HOME=" drops HOME but keeps a variable such as HOMEPAGE.
    // The inherited entries have to go, as a name listed twice leaves it open which value the
    // program sees.
    for (const char* prefix : replaced) keep = keep && std::strncmp(*e, prefix, std::strlen(prefix)) != 0;
    if (keep) env.emplace_back(*e);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_STATE_HOME=" + (home / "state").string());
  for (std::string& e : extra_env) env.push_back(std::move(e));
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not grow or change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of other programs started meanwhile; a stray copy of
  // the write end would hold back the end of output. The copies dup2 makes in the child lose the
  // flag and stay open there.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output == Output::kBoth) {
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end, or read() would never report the end of output.
  close(pipe_ends[1]);
  out_ = pipe_ends[0];
}

StartedProgram::~StartedProgram() {
  terminate();
  if (out_ >= 0) close(out_);
}

std::optional<std::string> StartedProgram::next_line(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    // Lines already buffered are handed out before the clock is looked at, so they come even with
    // a limit of 0. One read may bring several lines, or part of one; the rest waits in buffer_
    // for the next call.
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || out_ < 0) return std::nullopt;
    pollfd ready{out_, POLLIN, 0};
    // A timeout and an interrupting signal both return to the top, where the time left is worked
    // out anew from the fixed deadline.
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

std::optional<int> StartedProgram::wait_exit(std::chrono::milliseconds limit) {
  // A child can be reaped only once, so the first status found is kept and answered from then on.
  if (status_ || pid_ < 0) return status_;
  const auto deadline = Clock::now() + limit;
  // The state is checked at least once, so a limit of 0 works as the question "has it ended yet?".
  do {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A program ended by SIGTERM (15) reads 143, one ended by SIGKILL (9) reads 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

void StartedProgram::terminate() {
  // Once the child is reaped its pid may belong to another process, so no signal is sent after a
  // status is known.
  if (pid_ < 0 || status_) return;
  kill(pid_, SIGTERM);
  // The program gets ten seconds to end by itself before it is killed. The second wait reaps it,
  // so that no zombie is left.
  if (!wait_exit(std::chrono::seconds(10))) {
    kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(10));
  }
}

namespace {

// xcb_connect() gives an object even when it fails, so ok() must be asked before screen() or a
// request. What screen() points to belongs to the connection and dies with it, while replies are
// separate memory that the caller frees.
struct Connection {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~Connection() { xcb_disconnect(c); }
  bool ok() const { return xcb_connection_has_error(c) == 0; }
  xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }

  xcb_atom_t atom(const char* name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // The property's bytes, or nothing when the window has none.
  std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
    // The length counts units of four bytes, so at most 16384 bytes are read. A property of
    // another type than asked for comes back with its real type and no bytes: an empty string
    // here, not nothing.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr), &free);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  }
};

}  // namespace

std::vector<TopWindow> viewable_windows() {
  std::vector<TopWindow> found;
  Connection x;
  if (!x.ok()) return found;
  const xcb_window_t root = x.screen()->root;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(x.c, xcb_query_tree(x.c, root), nullptr), &free);
  if (!tree) return found;
  const xcb_atom_t net_name = x.atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = x.atom("UTF8_STRING");
  const xcb_atom_t extents = x.atom("_GTK_FRAME_EXTENTS");
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    TopWindow w;
    w.id = children[i];
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w.id), nullptr), &free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, w.id), nullptr), &free);
    // A window may vanish between the listing and these questions; its replies are then null and
    // it is skipped.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    w.viewable = true;
    // The position is relative to the parent, here the root, and so is already in screen
    // coordinates.
    w.x = geometry->x;
    w.y = geometry->y;
    w.width = geometry->width;
    w.height = geometry->height;
    w.title = x.property(w.id, net_name, utf8).value_or("");
    // Four 32-bit values make 16 bytes. With any other size the extents keep their default of 0.
    if (const auto frame = x.property(w.id, extents, XCB_ATOM_CARDINAL); frame && frame->size() == 16) {
      uint32_t v[4];
      std::memcpy(v, frame->data(), sizeof v);
      w.frame_left = static_cast<int>(v[0]);
      w.frame_right = static_cast<int>(v[1]);
      w.frame_top = static_cast<int>(v[2]);
      w.frame_bottom = static_cast<int>(v[3]);
    }
    found.push_back(w);
  }
  return found;
}

namespace {

// The screen's pixels under a window, four bytes each: blue, green, red, unused.
struct Capture {
  std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image{nullptr, &free};
  int width = 0;
  int height = 0;
  const uint8_t* pixels() const { return xcb_get_image_data(image.get()); }
};

// Reads from the root window, so anything lying over the window is in the picture too. The size is
// cut at the right and bottom screen edges, because the server refuses an area reaching outside: a
// 1280 wide window at x = 100 on a 1280 wide screen gives 1180 columns. Callers must use the width
// and height of the Capture, not those of the window.
std::optional<Capture> capture(const TopWindow& window) {
  Connection x;
  if (!x.ok()) return std::nullopt;
  xcb_screen_t* screen = x.screen();
  const int left = std::max(0, window.x);
  const int top = std::max(0, window.y);
  Capture shot;
  shot.width = std::min<int>(window.width, screen->width_in_pixels - left);
  shot.height = std::min<int>(window.height, screen->height_in_pixels - top);
  shot.image.reset(xcb_get_image_reply(
      x.c,
      xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(left), static_cast<int16_t>(top),
                    static_cast<uint16_t>(shot.width), static_cast<uint16_t>(shot.height), ~0U),
      nullptr));
  // A 24-bit screen keeps each pixel in four bytes.
  if (!shot.image || shot.image->depth != 24 ||
      xcb_get_image_data_length(shot.image.get()) < shot.width * shot.height * 4) {
    // The callers index four bytes per pixel without further checks, so a shorter reply must not
    // reach them.
    return std::nullopt;
  }
  return shot;
}

}  // namespace

bool shows_drawing(const TopWindow& window) {
  const std::optional<Capture> shot = capture(window);
  if (!shot) return false;
  const uint8_t* pixels = shot->pixels();
  const auto at = [&](int x, int y) {
    return pixels + (static_cast<size_t>(y) * static_cast<size_t>(shot->width) + static_cast<size_t>(x)) * 4;
  };
  // GTK's frame around the content has colours of its own: look only at the middle half.
  const uint8_t* middle = at(shot->width / 2, shot->height / 2);
  // For 1280 x 800 this covers rows 200 to 599 and columns 320 to 959.
  for (int y = shot->height / 4; y < shot->height * 3 / 4; ++y) {
    for (int x = shot->width / 4; x < shot->width * 3 / 4; ++x) {
      // Only blue, green and red are compared; the fourth byte carries no colour.
      if (std::memcmp(at(x, y), middle, 3) != 0) return true;
    }
  }
  return false;
}

void focus_root() {
  Connection x;
  if (!x.ok()) return;
  xcb_set_input_focus(x.c, XCB_INPUT_FOCUS_POINTER_ROOT, x.screen()->root, XCB_CURRENT_TIME);
  // The server handles one connection's requests in order, so this reply shows that the focus
  // request before it was handled.
  free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));  // waits until it is done
}

unsigned focused_top_window() {
  Connection x;
  if (!x.ok()) return 0;
  const xcb_window_t root = x.screen()->root;
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
      xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr), &free);
  if (!focus) return 0;
  xcb_window_t window = focus->focus;
  // Climbs from the focused window to the child of the root. If the focus is in a child of W, the
  // first round moves up to W and the second finds the root as its parent and answers W. No focus,
  // pointer-root focus and the root itself all give 0.
  while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(x.c, xcb_query_tree(x.c, window), nullptr), &free);
    if (!tree) return 0;
    if (tree->parent == root) return window;
    window = tree->parent;
  }
  return 0;
}

std::optional<Rgb> screen_pixel(int x, int y) {
  TopWindow point;
  point.x = x;
  point.y = y;
  point.width = 1;
  point.height = 1;
  const std::optional<Capture> shot = capture(point);
  // A point at or past the right or bottom edge leaves a size of 0 or less: x = 1280 on a 1280
  // wide screen gives 0.
  if (!shot || shot->width < 1 || shot->height < 1) return std::nullopt;
  const uint8_t* bgr = shot->pixels();
  // The bytes EE F3 F4 in memory become 0xF4F3EE.
  return static_cast<Rgb>(bgr[2]) << 16 | static_cast<Rgb>(bgr[1]) << 8 | bgr[0];
}

bool move_pointer(int x, int y) {
  Connection connection;
  if (!connection.ok()) return false;
  // Without a source window the move is unconditional, and with the root as target the coordinates
  // are absolute.
  xcb_warp_pointer(connection.c, XCB_NONE, connection.screen()->root, 0, 0, 0, 0, static_cast<int16_t>(x),
                   static_cast<int16_t>(y));
  // Requests wait in a buffer until flushed. True means that the request was sent, not that the
  // pointer has arrived.
  return xcb_flush(connection.c) > 0;
}

bool save_screenshot(const TopWindow& window, const fs::path& file) {
  const std::optional<Capture> shot = capture(window);
  if (!shot) return false;
  const int width = shot->width;
  const int height = shot->height;
  const uint8_t* pixels = shot->pixels();
  fs::create_directories(file.parent_path());
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failure in a later png call ends in this
  // branch, which frees its structs, closes the file and answers false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int yy = 0; yy < height; ++yy) {
    const uint8_t* source = pixels + static_cast<size_t>(yy) * static_cast<size_t>(width) * 4;
    for (int xx = 0; xx < width; ++xx) {
      // The screen's blue, green, red, unused becomes the red, green, blue of PNG: four bytes in,
      // three out.
      row[static_cast<size_t>(xx) * 3 + 0] = source[xx * 4 + 2];
      row[static_cast<size_t>(xx) * 3 + 1] = source[xx * 4 + 1];
      row[static_cast<size_t>(xx) * 3 + 2] = source[xx * 4 + 0];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  return true;
}

}  // namespace tolm::testing
