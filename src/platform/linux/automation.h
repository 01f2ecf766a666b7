// Whether WebKit's WebDriver may drive window "main". The program's own definition, weak, in
// page_view.cc, allows nothing; a test build links tolm_desktop_automation (automation.cc), whose
// definition takes its place at link time. There is no run-time switch.
#pragma once

#include <webkit2/webkit2.h>

namespace tolm::platform::desktop {

// Called once for the page's web context, before its view is made in *view. True: the view is
// to be made controlled by automation, and an automation session's request for a web view is
// answered with *view as it is then. Main thread.
bool allow_automation(WebKitWebContext* context, WebKitWebView* const* view);

}  // namespace tolm::platform::desktop
