// The URL parser, the allow-list that reads its result and the resolution of a redirect target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "network/allow_list.h"
#include "network/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tolm::fuzz::as_text(data, size);
  (void)tolm::network::is_allowed_download_url(text);
  const tolm::Result<tolm::network::Url> url = tolm::network::Url::parse(text);
  if (url.ok()) {
    (void)url->text();
    (void)url->host();
    (void)url->resolve(text);
  }
  return 0;
}
