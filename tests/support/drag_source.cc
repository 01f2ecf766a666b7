// A small window that offers one file as a drag (text/uri-list), for the real-window tests: the
// test presses on it and moves the pointer over the launcher's window with xdotool.
//   tolm-drag-source PATH
// The window sits at the bottom-right corner of the screen, titled "TOLM drag source". On stdout,
// one line per event: "shown X Y" once the window is viewable, with its centre on the screen;
// "drag-begin" once the pointer has moved far enough for the drag to start; "data" each time the
// target asks for the file; then "dropped" when the target took the drop, or "failed N" with GTK's
// GtkDragResult when it did not. Exits when its window is closed or on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 140;
constexpr int kMargin = 20;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Source {
  std::string uri;
  bool failed = false;
};

void offer_file(GtkWidget* /*widget*/, GdkDragContext* /*context*/, GtkSelectionData* data, guint /*info*/,
                guint /*time*/, gpointer self) {
  auto* source = static_cast<Source*>(self);
  gchar* uris[] = {source->uri.data(), nullptr};
  gtk_selection_data_set_uris(data, uris);
  say("data");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm-drag-source PATH\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(argv[1], nullptr, &error);
  if (uri == nullptr) {
    std::fprintf(stderr, "tolm-drag-source: %s\n", error->message);
    g_error_free(error);
    return 2;
  }
  Source source{uri};
  g_free(uri);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "TOLM drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  gtk_window_move(GTK_WINDOW(window), screen.x + screen.width - kWidth - kMargin,
                  screen.y + screen.height - kHeight - kMargin);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, G_SOURCE_FUNC(+[](gpointer) -> gboolean {
                      gtk_main_quit();
                      return G_SOURCE_REMOVE;
                    }),
                    nullptr);

  // An event box, for the button presses a label alone does not receive.
  GtkWidget* box = gtk_event_box_new();
  gchar* name = g_path_get_basename(argv[1]);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(name));
  g_free(name);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);

  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("drag-begin"); }),
                   nullptr);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(&offer_file), &source);
  g_signal_connect(box, "drag-failed",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer self) -> gboolean {
                     static_cast<Source*>(self)->failed = true;
                     say("failed " + std::to_string(static_cast<int>(result)));
                     return TRUE;  // no animation of the icon flying back
                   }),
                   &source);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                     auto* ended = static_cast<Source*>(self);
                     if (!ended->failed) say("dropped");
                     ended->failed = false;
                   }),
                   &source);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) -> gboolean {
                     gint x = 0;
                     gint y = 0;
                     gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
                     say("shown " + std::to_string(x + gtk_widget_get_allocated_width(shown) / 2) + " " +
                         std::to_string(y + gtk_widget_get_allocated_height(shown) / 2));
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
