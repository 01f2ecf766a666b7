#include "platform/linux/desktop_app.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/linux/desktop_open.h"
#include "platform/linux/engine_environment.h"
#include "platform/linux/failure_dialog.h"
#include "platform/linux/file_dialog.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/page_view.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/restart.h"
#include "platform/linux/tray_indicator.h"

namespace tolm::platform::desktop {
namespace {

using nlohmann::json;

constexpr char kNoWindow[] = "No desktop window";

// The rules behind set_frame_colours, in the colours tolm_bg and tolm_text defined before them.
constexpr char kFrameCss[] = R"CSS(
window, window.background { background-color: @tolm_bg; }
window.solid-csd, window.solid-csd:backdrop, window.solid-csd decoration, window.solid-csd decoration:backdrop {
  background-color: @tolm_bg; border-color: @tolm_bg; box-shadow: none;
}
tooltip, tooltip.background, tooltip decoration {
  background-color: @tolm_bg; color: @tolm_text; border: 1px solid alpha(@tolm_text, 0.35);
  border-radius: 0; box-shadow: none; text-shadow: none;
}
tooltip * { color: @tolm_text; text-shadow: none; }
)CSS";

class GtkDesktop final : public DesktopApp {
 public:
  GtkDesktop(const DesktopConfig& config, DesktopClient& client) : config_(config), client_(client) {}

  int run_loop() {
    GtkApplication* app = gtk_application_new(config_.app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    app_ = app;
    g_signal_connect(app, "activate",
                     G_CALLBACK(+[](GtkApplication*, gpointer self) { static_cast<GtkDesktop*>(self)->on_activate(); }),
                     this);
    // The command line is never read: a second start only hands over to the first.
    const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    app_ = nullptr;
    return status != 0 ? status : exit_status_;
  }

  // Shell: events.
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(events_mutex_);
    events_.push_back(nlohmann::ordered_json::array({event, payload})
                          .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    if (drain_posted_) return;
    drain_posted_ = true;
    post_to_main([this] { drain_events(); });
  }

  // Shell: openers.
  Status open_uri(const std::string& uri) override { return open_uri_with_default(uri); }
  Status open_path(const std::filesystem::path& path) override { return open_path_with_default(path); }
  Status reveal_file(const std::filesystem::path& path) override { return reveal_in_file_manager(path); }

  // Shell: window "main".
  Status show_window() override {
    return on_window([](GtkWindow* window) {
      gtk_widget_show(GTK_WIDGET(window));
      gtk_window_deiconify(window);
      gtk_window_present_with_time(window, gtk_get_current_event_time());
    });
  }
  // The window is mapped without asking the window manager for the focus.
  Status restore_window() override {
    return on_window([](GtkWindow* window) {
      const gboolean focus_on_map = gtk_window_get_focus_on_map(window);
      gtk_window_set_focus_on_map(window, FALSE);
      gtk_widget_show(GTK_WIDGET(window));
      gtk_window_deiconify(window);
      gtk_window_set_focus_on_map(window, focus_on_map);
    });
  }
  Status hide_window() override {
    return on_window([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
  }
  Status minimize_window() override {
    return on_window([](GtkWindow* window) { gtk_window_iconify(window); });
  }
  bool window_exists() override {
    return call_on_main<bool>([this] { return window_ != nullptr; });
  }
  Status set_window_background(const std::string& css_colour) override {
    GdkRGBA colour;
    if (!gdk_rgba_parse(&colour, css_colour.c_str())) return fail("Invalid colour " + css_colour + ".");
    return call_on_main<Status>([this, colour]() -> Status {
      if (page_ == nullptr) return fail(kNoWindow);
      page_->set_background(colour);
      set_frame_colours(colour);
      return ok_status();
    });
  }
  Status hide_to_tray() override {
    return call_on_main<Status>([this] { return client_.hide_to_tray(); });
  }
  void set_close_to_tray(bool on) override {
    post_to_main([this, on] { client_.set_close_to_tray(on); });
  }

  // Shell: tray and notifications.
  void update_tray(const TrayStatus& status) override {
    post_to_main([this, status] { tray_.show(client_.tray_view(status)); });
  }
  void notify(const std::string& title, const std::string& body) override {
    post_to_main([title, body] {
      NotifyNotification* notice = notify_notification_new(title.c_str(), body.c_str(), nullptr);
      notify_notification_show(notice, nullptr);  // no notification service: nothing shown
      g_object_unref(notice);
    });
  }

  // Shell: the application.
  Status restart() override {
    TOLM_TRY(start_successor(spawner_));
    quit(0);
    return ok_status();
  }
  void quit(int status) override {
    post_to_main([this, status] {
      exit_status_ = status;
      if (app_ != nullptr) g_application_quit(G_APPLICATION(app_));
    });
  }

  Status build_tray(const std::vector<TrayEntry>& entries) override {
    return tray_.build(entries, config_.app_id, config_.icon_folder,
                       [this](const std::string& id) { client_.on_tray_item(id); });
  }
  bool tray_host_present() override { return status_notifier_host_present(); }

 private:
  Status on_window(std::function<void(GtkWindow*)> action) {
    return call_on_main<Status>([this, action = std::move(action)]() -> Status {
      if (window_ == nullptr) return fail(kNoWindow);
      action(window_);
      return ok_status();
    });
  }

  void on_activate() {
    if (window_ != nullptr) {
      // A second start handed over: bring the window back, also from the tray.
      (void)show_window();
      return;
    }
    create_window();
    // The client starts once the window is on screen and drawn (an idle callback runs after the
    // pending redraws), so that a slow start, such as a large library's folders, never keeps the
    // window from appearing.
    g_signal_connect(GTK_WIDGET(window_), "map-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* desktop = static_cast<GtkDesktop*>(self);
                       if (!desktop->start_posted_) {
                         desktop->start_posted_ = true;
                         g_idle_add(
                             +[](gpointer posted) -> gboolean {
                               static_cast<GtkDesktop*>(posted)->start_client();
                               return G_SOURCE_REMOVE;
                             },
                             self);
                       }
                       return FALSE;
                     }),
                     this);
  }

  void start_client() {
    const Status started = client_.on_started(*this);
    if (!started.ok()) {
      std::fprintf(stderr, "%s\n", started.error().c_str());
      std::fflush(stderr);
      show_failure_dialog(window_, started.error());
      exit_status_ = 1;
      g_application_quit(G_APPLICATION(app_));
      return;
    }
    if (page_) page_->load();
  }

  void create_window() {
    if (!config_.icon_folder.empty()) {
      gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), config_.icon_folder.c_str());
      gtk_window_set_default_icon_name(config_.app_id.c_str());
    }
    GtkWidget* widget = gtk_application_window_new(app_);
    window_ = GTK_WINDOW(widget);
    gtk_window_set_title(window_, config_.window_title.c_str());
    gtk_window_set_role(window_, "main");
    gtk_window_set_default_size(window_, config_.width, config_.height);
    GdkGeometry limits{};
    limits.min_width = config_.min_width;
    limits.min_height = config_.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window_, TRUE);
    // An empty title bar that is never shown: GTK then draws the frame itself, with resize edges
    // and a shadow but no title bar, and the page draws its own.
    GtkWidget* no_title_bar = gtk_event_box_new();
    gtk_widget_set_no_show_all(no_title_bar, TRUE);
    gtk_window_set_titlebar(window_, no_title_bar);
    GdkRGBA background;
    if (gdk_rgba_parse(&background, config_.background.c_str())) set_frame_colours(background);

    g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<GtkDesktop*>(self)->client_.on_close_request();
                       return TRUE;  // the close rule decides; it quits the loop itself
                     }),
                     this);
    g_signal_connect(widget, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<GtkDesktop*>(self)->window_ = nullptr; }),
                     this);

    page_ = std::make_unique<PageView>(
        config_, PageView::Handlers{
                     [this](const std::string& kind, const std::string& name, const json& args, PageReply reply) {
                       on_page_message(kind, name, args, std::move(reply));
                     },
                     [this](std::vector<std::string> paths) { emit("drop-paths", paths); },
                 });
    gtk_container_add(GTK_CONTAINER(widget), page_->widget());
    gtk_widget_show(page_->widget());
    gtk_widget_show(widget);
  }

  // What GTK draws itself follows the page's theme: the window's background; the solid border with
  // the resize edges that it draws round the page where no compositor runs (elsewhere the frame is
  // a shadow, left as the desktop theme draws it); and the tooltips of the page's title attributes,
  // square, since without a compositor their corners cannot be transparent. Text is dark on a light
  // background and light on a dark one, as on the page. The provider is the whole screen's, since
  // tooltips are windows of their own.
  void set_frame_colours(const GdkRGBA& background) {
    if (frame_css_ == nullptr) {
      frame_css_ = gtk_css_provider_new();
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(frame_css_),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const double luminance = 0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
    gchar* bg = gdk_rgba_to_string(&background);
    const std::string rules = std::string("@define-color tolm_bg ") + bg + "; @define-color tolm_text " +
                              (luminance > 0.5 ? "#18181B" : "#F4F3EE") + ";" + kFrameCss;
    g_free(bg);
    gtk_css_provider_load_from_data(frame_css_, rules.c_str(), -1, nullptr);
  }

  void on_page_message(const std::string& kind, const std::string& name, const json& args, PageReply reply) {
    if (kind == "invoke") {
      client_.on_page_command(name, args, std::move(reply));
    } else if (kind == "window") {
      reply(window_command(name));
    } else if (kind == "dialog" && (name == "open" || name == "save")) {
      show_file_dialog(window_, name == "save", args, [reply = std::move(reply)](std::optional<std::string> path) {
        reply(path ? json(*path) : json());
      });
    } else {
      reply(fail("Unknown bridge call " + kind + "." + name + "."));
    }
  }

  Result<json> window_command(const std::string& name) {
    if (window_ == nullptr) return fail(kNoWindow);
    if (name == "minimize") {
      gtk_window_iconify(window_);
    } else if (name == "toggleMaximize") {
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
    } else if (name == "close") {
      client_.on_close_request();
    } else if (name == "isMaximized") {
      return json(static_cast<bool>(gtk_window_is_maximized(window_)));
    } else if (name == "startDragging") {
      start_dragging();
    } else {
      return fail("Unknown window command " + name + ".");
    }
    return json();
  }

  // The page asks on its mouse-down in the title bar; the button is still held, so the window
  // manager takes the move from the pointer's current place.
  void start_dragging() {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
  }

  void drain_events() {
    std::deque<std::string> batch;
    {
      std::lock_guard lock(events_mutex_);
      batch.swap(events_);
      drain_posted_ = false;
    }
    if (page_ == nullptr || batch.empty()) return;
    std::string text = "[";
    for (const std::string& item : batch) {
      if (text.size() > 1) text += ',';
      text += item;
    }
    text += ']';
    page_->deliver(text);
  }

  const DesktopConfig& config_;
  DesktopClient& client_;
  GtkApplication* app_ = nullptr;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<PageView> page_;
  GtkCssProvider* frame_css_ = nullptr;  // lives as long as the process, like the screen it styles
  TrayIndicator tray_;
  PosixProcessSpawner spawner_;
  int exit_status_ = 0;
  bool start_posted_ = false;  // the client's start is queued or done; main thread only

  std::mutex events_mutex_;
  std::deque<std::string> events_;
  bool drain_posted_ = false;
};

}  // namespace

int DesktopApp::run(const DesktopConfig& config, DesktopClient& client) {
  // The engine's processes inherit this process's environment, set here before any other thread
  // has started.
  set_engine_environment();
  notify_init("TOLM");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "TOLM desktop runtime failed: the display could not be opened\n");
    return 1;
  }
  // Pool threads may still reach the shell after the loop has ended; it lives until the process exits.
  auto* desktop = new GtkDesktop(config, client);
  return desktop->run_loop();
}

}  // namespace tolm::platform::desktop
