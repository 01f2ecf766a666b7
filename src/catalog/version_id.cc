#include "catalog/version_id.h"

#include "network/url.h"
#include "storage/path_safety.h"

namespace tolm::catalog {
namespace {

bool kept_as_is(char c) { return network::is_unreserved(c) || c == '+'; }

}  // namespace

Result<std::string> version_path_segment(std::string_view game_version) {
  TOLM_TRY(storage::safe_relative_path(game_version));
  return network::percent_encode(game_version, kept_as_is);
}

}  // namespace tolm::catalog
