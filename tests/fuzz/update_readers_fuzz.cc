// The readers of the self-update's outside input on any text: the minisign key file (as it is
// and in the configured base64 form), the signature file, the trusted comment's fields and the
// release manifest.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "network/fetch.h"
#include "updates/minisign.h"
#include "updates/release_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tolm::fuzz::as_text(data, size);
  (void)tolm::updates::read_public_key(text);
  (void)tolm::updates::read_configured_key(text);
  const tolm::Result<tolm::updates::SignatureFile> signature = tolm::updates::read_signature(text);
  if (signature.ok()) (void)tolm::updates::trusted_comment_field(signature->trusted_comment, "version");
  (void)tolm::updates::trusted_comment_field(text, "version");
  const tolm::Result<nlohmann::json> manifest = tolm::network::parse_json_body(text);
  if (manifest.ok()) (void)tolm::updates::read_release_manifest(*manifest, "1.9.0");
  return 0;
}
