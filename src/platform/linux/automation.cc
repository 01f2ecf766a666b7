// The test build's automation: the web context accepts a WebDriver session, and the session's
// browsing context is the window's own web view, so that the tests drive the page a player sees,
// over its real bridge.
#include "platform/linux/automation.h"

// Referenced from the link options of tolm_desktop_automation, so that a program that links the
// library takes this definition in place of the program's weak one; the build's checks look for
// it in the shipped program.
// NOLINTBEGIN(readability-identifier-naming): a C symbol that those checks look for by name.
extern "C" {
extern const int tolm_desktop_test_automation;
const int tolm_desktop_test_automation = 1;
}
// NOLINTEND(readability-identifier-naming)

namespace tolm::platform::desktop {
namespace {

WebKitWebView* offer_view(WebKitAutomationSession* /*session*/, gpointer view) {
  return *static_cast<WebKitWebView* const*>(view);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "TOLM");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&offer_view), view);
}

}  // namespace

bool allow_automation(WebKitWebContext* context, WebKitWebView* const* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started),
                   const_cast<WebKitWebView**>(view));
  return true;
}

}  // namespace tolm::platform::desktop
