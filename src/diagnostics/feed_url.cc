#include "diagnostics/feed_url.h"

namespace tolm::diagnostics {

Result<network::Url> check_feed_url(std::string_view text) {
  Result<network::Url> url = network::Url::parse(text);
  if (!url) return fail(kFeedNotConfigured);
  if (url->scheme() != "https" || url->has_credentials()) return fail(kFeedMustUseHttps);
  return url;
}

}  // namespace tolm::diagnostics
