#include "network/http_status.h"

namespace tolm::network {

std::string http_status_message(std::string_view service, uint16_t status) {
  const std::string name(service);
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403) {
    return name + " refused the request (HTTP " + code +
           "). If it uses an API key, check it in Settings \u203A Integrations.";
  }
  if (status == 404) return name + " doesn't have that (HTTP 404). It may have been removed.";
  if (status == 429) return name + " is limiting requests right now. Wait a minute, then try again.";
  if (status >= 500 && status <= 599) {
    return name + " is having trouble (HTTP " + code + "). Try again in a few minutes.";
  }
  return name + " returned HTTP " + code + ".";
}

}  // namespace tolm::network
