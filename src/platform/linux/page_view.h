// The web view of window "main": the page served from tolm://app out of the program, with its
// content security policy sent as a header; the bridge injected into the top frame of that origin
// with a token made for each new document (a move to a fragment keeps it); top-level navigation
// pinned to that origin, and events delivered only to its document; no new windows and
// no permissions; local storage kept in the given folders; dropped files reported by path.
// When the web process ends unexpectedly the page is loaded again, its bridge telling the new
// document so; a second such end within a minute turns hardware acceleration off first, for the
// rest of the view's life. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/linux/desktop_app.h"
#include "platform/linux/web_process_crashes.h"

namespace tolm::platform::desktop {

inline constexpr char kPageScheme[] = "tolm";
inline constexpr char kPageOrigin[] = "tolm://app";

class PageView {
 public:
  struct Handlers {
    // A bridge message that carried the current token: its kind ("invoke", "window", "dialog"),
    // name and arguments. `reply` may be called later, from any thread, once.
    std::function<void(const std::string& kind, const std::string& name, const nlohmann::json& args, PageReply reply)>
        on_message;
    // The paths of files dropped on the page.
    std::function<void(std::vector<std::string> paths)> on_drop;
  };

  PageView(const DesktopConfig& config, Handlers handlers);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  // Loads the page's index.html.
  void load();
  // Hands one batch of events, a JSON array of [event, payload] pairs, to the page's listeners.
  void deliver(const std::string& batch);
  void set_background(const GdkRGBA& colour);

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                           guint info, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);

  void install_bridge();
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  void report_drop();

  const DesktopConfig& config_;
  Handlers handlers_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string token_;
  bool page_shown_ = false;    // the top frame holds a document of our page
  bool crash_reload_ = false;  // the next document of our page replaces one whose process crashed
  WebProcessCrashes crashes_;
  GdkDragContext* drag_ = nullptr;  // the drag whose files are in dropped_
  std::vector<std::string> dropped_;
  bool drop_pending_ = false;
};

}  // namespace tolm::platform::desktop
