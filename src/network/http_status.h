// The user's message for an HTTP status that a service answered instead of what was asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolm::network {

// {service} and {code} filled in:
//   401, 403    "{service} refused the request (HTTP {code}). If it uses an API key, check it in
//                Settings › Integrations."
//   404         "{service} doesn't have that (HTTP 404). It may have been removed."
//   429         "{service} is limiting requests right now. Wait a minute, then try again."
//   500 to 599  "{service} is having trouble (HTTP {code}). Try again in a few minutes."
//   any other   "{service} returned HTTP {code}."
std::string http_status_message(std::string_view service, uint16_t status);

}  // namespace tolm::network
