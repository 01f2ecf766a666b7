/*
 * Asks GIO whether a default application is registered for a URI scheme, keeping no reference to
 * it.
 */
#include "platform/desktop_apps.h"

#include <gio/gio.h>

namespace tolm::platform {

bool has_uri_scheme_handler(const std::string& scheme) {
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  if (handler == nullptr) return false;
  g_object_unref(handler);
  return true;
}

}  // namespace tolm::platform
