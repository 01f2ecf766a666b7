#include "platform/linux/page_view.h"

#include <sys/random.h>

#include <array>
#include <cstring>
#include <memory>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/reply_text.h"
#include "platform/linux/automation.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/main_thread.h"

namespace tolm::platform::desktop {
namespace {

using nlohmann::json;

// 32 bytes from the kernel's generator, as hex.
std::string new_token() {
  std::array<unsigned char, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0x0f];
  }
  return text;
}

// Compares without stopping at the first difference.
bool same_token(const std::string& given, const std::string& expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

bool is_page_uri(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  const std::string_view origin(kPageOrigin);
  return text.starts_with(origin) && (text.size() == origin.size() || text[origin.size()] == '/');
}

// Frames may load third-party embeds over https (the policy decides which); the page itself only
// ever navigates within its own origin. A blank document is refused: the navigation's frame is not
// known here, and a blank top frame would replace the page.
bool may_navigate(const char* uri) {
  if (uri == nullptr) return false;
  return is_page_uri(uri) || std::string_view(uri).starts_with("https://");
}

// Whether a navigation of the top frame from `current` to `target` stays in the same document: a
// move to a fragment of the same address, which neither a reload nor a form submission is.
bool same_document(const char* current, const char* target, WebKitNavigationType type) {
  if (current == nullptr || target == nullptr) return false;
  if (type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
      type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
    return false;
  }
  const std::string_view from(current);
  const std::string_view to(target);
  const size_t hash = to.find('#');
  if (hash == std::string_view::npos) return false;
  return from.substr(0, from.find('#')) == to.substr(0, hash);
}

// Turns off the engine's feature of that identifier, when the engine has it.
void turn_off_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// Takes effect with the view's next web process.
void turn_off_hardware_acceleration(WebKitWebView* view) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

// The program allows no automation; a test build links a definition of its own (automation.h).
__attribute__((weak)) bool allow_automation(WebKitWebContext* /*context*/, WebKitWebView* const* /*view*/) {
  return false;
}

PageView::PageView(const DesktopConfig& config, Handlers handlers) : config_(config), handlers_(std::move(handlers)) {
  // Without the folders (no home folder at all) the page still runs, its storage kept in memory.
  WebKitWebsiteDataManager* data =
      config.web_data_folder.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", config.web_data_folder.c_str(),
                                            "base-cache-directory", config.web_cache_folder.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kPageScheme, &PageView::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(&PageView::on_script_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // After a change of the viewport, this engine's view transitions leave the content unpainted
  // until the next resize. Without them the page changes at once, with its own settle animation.
  turn_off_feature(settings, "ViewTransitions");

  const gboolean automated = allow_automation(context_, &view_) ? TRUE : FALSE;
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                                       "settings", settings, "is-controlled-by-automation", automated, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(view_);
  GdkRGBA background;
  if (gdk_rgba_parse(&background, config.background.c_str())) webkit_web_view_set_background_color(view_, &background);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&PageView::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&PageView::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&PageView::on_web_process_terminated), this);
  g_signal_connect(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) -> gboolean {
                     // A top-level load elsewhere that fails leaves our page as it is, without
                     // the engine's error page in its place.
                     return is_page_uri(uri) ? FALSE : TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(&PageView::on_drag_data), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&PageView::on_drag_drop), this);
}

PageView::~PageView() {
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(context_);
}

void PageView::load() {
  install_bridge();
  const std::string uri = std::string(kPageOrigin) + "/index.html";
  webkit_web_view_load_uri(view_, uri.c_str());
}

void PageView::install_bridge() {
  token_ = new_token();
  webkit_user_content_manager_remove_all_scripts(content_);
  const std::string allowed = std::string(kPageOrigin) + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(token_, crash_reload_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

void PageView::deliver(const std::string& batch) {
  if (!page_shown_) return;  // events are for our page, never for another document
  const std::string script = std::string("window.") + kEventSink + " && window." + kEventSink + "(" + batch + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageView::set_background(const GdkRGBA& colour) { webkit_web_view_set_background_color(view_, &colour); }

void PageView::serve(WebKitURISchemeRequest* request, gpointer self) {
  const auto* page = static_cast<PageView*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<PageFile> file;
  if (is_page_uri(uri) && path != nullptr) file = page->config_.page_file(path);
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(file->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, file->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", page->config_.content_security_policy.c_str());
  soup_message_headers_append(headers, "Content-Type", file->mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

gboolean PageView::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The policy admits no frame of our own origin, so a load of it is the top frame's (a
      // reload among them): a new document gets a new token, and the one before it loses its
      // bridge. A move to a fragment keeps the document, and so its token. A load elsewhere
      // leaves the page and its token alone.
      auto* page = static_cast<PageView*>(self);
      if (is_page_uri(uri) && !same_document(webkit_web_view_get_uri(page->view_), uri,
                                             webkit_navigation_action_get_navigation_type(action))) {
        page->install_bridge();
      }
      if (may_navigate(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Whether a navigation is the top frame's is known only here: that one must stay on the page.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      const bool top = webkit_response_policy_decision_is_main_frame_main_resource(response);
      if ((top && !is_page_uri(uri)) || !webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

void PageView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<PageView*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      // The top frame only ever shows our page: a load elsewhere (about:blank, a web address)
      // is stopped before it replaces it.
      if (!is_page_uri(uri)) webkit_web_view_stop_loading(view);
      break;
    case WEBKIT_LOAD_COMMITTED:
      // Should another document still have taken the top frame, our page comes back at once.
      page->page_shown_ = is_page_uri(uri);
      if (!page->page_shown_) {
        page->load();
      } else {
        // Only the document that replaced the crashed one is told; later ones get a bridge without it.
        page->crash_reload_ = false;
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
}

// The window would otherwise keep the crashed document's last frame, with nothing behind it. A
// process that crashes again soon, as a GPU worker on a software renderer can, gets a view
// without hardware acceleration. An end the program asked for is left alone.
void PageView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* page = static_cast<PageView*>(self);
  page->page_shown_ = false;
  if (page->crashes_.crashed_again_soon(std::chrono::steady_clock::now())) turn_off_hardware_acceleration(view);
  page->crash_reload_ = true;
  page->load();
}

gboolean PageView::on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageView*>(self)->handle_message(message, reply);
  return TRUE;
}

void PageView::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  json body;
  if (gchar* text = jsc_value_to_json(message, 0)) {
    body = parse_json(text).value_or(nullptr);
    g_free(text);
  }
  const auto member = [&body](const char* key) -> std::string {
    const std::string* text = json_text_member(body, key);
    return text != nullptr ? *text : std::string();
  };
  JSCContext* context = jsc_value_get_context(message);
  const auto answer_now = [context, reply](const Result<ReplyValue>& result) {
    JSCValue* value = jsc_value_new_string(context, reply_text(result).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  };
  if (!same_token(member("token"), token_) || !is_page_uri(webkit_web_view_get_uri(view_))) {
    answer_now(fail("Refused: the message did not come from the launcher page."));
    return;
  }
  const json args = body.is_object() && body.contains("args") ? body["args"] : json();
  // The reply lives until the answer, which may come from a pool thread.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  PageReply later = [reply, context, answered](Result<ReplyValue> result) {
    if (answered->exchange(true)) return;
    post_to_main([reply, context, text = reply_text(result)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
  handlers_.on_message(member("call"), member("name"), args, std::move(later));
}

void PageView::on_drag_data(GtkWidget* /*widget*/, GdkDragContext* context, gint /*x*/, gint /*y*/,
                            GtkSelectionData* data, guint /*info*/, guint /*time*/, gpointer self) {
  auto* page = static_cast<PageView*>(self);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  if (page->drag_ != context) {
    page->drag_ = context;
    page->drop_pending_ = false;
  }
  page->dropped_.clear();
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      page->dropped_.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (page->drop_pending_) page->report_drop();
}

gboolean PageView::on_drag_drop(GtkWidget* /*widget*/, GdkDragContext* context, gint /*x*/, gint /*y*/, guint /*time*/,
                                gpointer self) {
  auto* page = static_cast<PageView*>(self);
  // The web view asks for the data while the drag moves; a quick drop may come before it has it.
  if (page->drag_ == context && !page->dropped_.empty()) {
    page->report_drop();
  } else {
    page->drag_ = context;
    page->dropped_.clear();
    page->drop_pending_ = true;
  }
  return FALSE;  // the web view goes on with the drop for the page's own drop events
}

void PageView::report_drop() {
  drop_pending_ = false;
  std::vector<std::string> paths = std::move(dropped_);
  dropped_.clear();
  drag_ = nullptr;
  if (!paths.empty()) handlers_.on_drop(std::move(paths));
}

}  // namespace tolm::platform::desktop
