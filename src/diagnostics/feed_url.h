// The address check of the program's own feeds (known issues, self-update): an absolute https URL
// without a user name or password. Pure; any thread.
#pragma once

#include <string_view>

#include "base/result.h"
#include "network/url.h"

namespace tolm::diagnostics {

inline constexpr const char* kFeedNotConfigured = "Feed URL is not configured.";
inline constexpr const char* kFeedMustUseHttps = "Feed must use HTTPS.";

// The parsed address, or kFeedNotConfigured for a text that does not parse as an absolute URL
// (the empty text included), or kFeedMustUseHttps for an address whose scheme is not "https" or
// that carries a user name or a password. Any host and any port pass.
Result<network::Url> check_feed_url(std::string_view text);

}  // namespace tolm::diagnostics
