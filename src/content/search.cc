/*
 * Runs a content search in three steps: the arguments become one checked request, the chosen
 * provider's row runs it, and its hits are wrapped in a reply. An unknown kind, a failed game
 * lookup or an unknown provider ends the search, reported in that order. Other unusable arguments
 * are dropped or replaced by a default, so the search still runs, only less narrowed.
 */
#include "content/search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.h"
#include "content/content.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "model/library.h"

namespace tolm::content {
namespace {
using nlohmann::json;

constexpr std::array<std::string_view, 4> kLoaders = {"fabric", "quilt", "forge", "neoforge"};

// Empty text passes, so callers test for emptiness themselves.
bool only(std::string_view text, bool (*allowed)(char)) { return std::all_of(text.begin(), text.end(), allowed); }

bool is_category_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
}

bool is_version_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// A non-negative whole number, capped; 0 for anything else.
uint64_t read_offset(const json& value) {
  // Stays -1 for a value that is no number, which the sign test below then turns into 0.
  double number = -1;
  if (value.is_number_unsigned()) return std::min<uint64_t>(value.get<uint64_t>(), kSearchOffsetCap);
  if (value.is_number_integer() || value.is_number_float()) number = value.get<double>();
  // Written as a negated comparison so that NaN is caught as well. For example, -5 and 24.5 give
  // 0, while 48.0 goes on and gives 48.
  if (!(number >= 0) || std::trunc(number) != number) return 0;
  // The cap is compared as a double before the cast, so a huge value such as 1e300 gives 9000
  // instead of overflowing the integer.
  return number >= static_cast<double>(kSearchOffsetCap) ? kSearchOffsetCap : static_cast<uint64_t>(number);
}

std::vector<std::string> read_categories(const json& value) {
  std::vector<std::string> kept;
  if (!value.is_array()) return kept;
  for (const json& element : value) {
    // The cap counts names kept, not elements seen, so invalid entries use up no place, but a
    // repeated name does.
    if (kept.size() == kSearchCategoryCap) break;
    if (!element.is_string()) continue;
    const std::string& name = element.get_ref<const std::string&>();
    if (is_category_name(name)) kept.push_back(name);
  }
  return kept;
}

// The game that narrows the search: only with a non-empty gameId, a kind other than modpack and
// compatible not false. find_game's failures end the search.
Result<std::optional<model::Game>> read_game(model::Core& core, const json& args, std::string_view kind) {
  const std::optional<std::string> id = text_member(args, "gameId");
  // Only a JSON false opts out of the game: a missing "compatible" reads as null, which is not
  // equal to false, and the game still narrows the search.
  if (!id || id->empty() || kind == "modpack" || member(args, "compatible") == json(false)) {
    return std::optional<model::Game>();
  }
  TOLM_ASSIGN_OR_RETURN(model::Game game, model::find_game(core, *id));
  return std::optional<model::Game>(std::move(game));
}

// The arguments in the order their failures are reported; the provider is read by the caller,
// after these.
Result<SearchRequest> read_search_request(model::Core& core, const json& args) {
  SearchRequest request;
  TOLM_ASSIGN_OR_RETURN(request.kind, read_kind(args));
  // Trimming comes before the cut, so white space at the ends doesn't count toward the cap.
  request.query =
      std::string(first_scalars(trim_white_space(text_member(args, "query").value_or("")), kSearchQueryCap));
  request.offset = read_offset(member(args, "offset"));
  request.sort = text_member(args, "sort").value_or("relevance");
  TOLM_ASSIGN_OR_RETURN(request.game, read_game(core, args, request.kind));
  request.categories = read_categories(member(args, "categories"));
  const std::optional<std::string> version = text_member(args, "version");
  // A version that is too long or holds another character is left unset rather than failing the
  // search.
  if (version && !version->empty() && version->size() <= 24 && only(*version, is_version_char)) {
    request.version = version;
  }
  const std::optional<std::string> loader = text_member(args, "loader");
  if (loader && std::find(kLoaders.begin(), kLoaders.end(), *loader) != kLoaders.end()) request.loader = loader;
  return request;
}

// The offset sent back is the one used after capping, so a request for 20000 is answered with
// 9000.
json search_reply(json hits, uint64_t offset, std::string_view provider, json total) {
  return {{"hits", std::move(hits)}, {"offset", offset}, {"provider", provider}, {"total", std::move(total)}};
}

}  // namespace

bool is_category_name(std::string_view name) {
  return !name.empty() && name.size() <= 40 && only(name, is_category_char);
}

Result<json> search_content(const Content& content, model::Core& core, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const SearchRequest request, read_search_request(core, args));
  TOLM_ASSIGN_OR_RETURN(const ProviderOps* provider, read_provider_ops(args));
  TOLM_ASSIGN_OR_RETURN(SearchHits found, provider->search(content, request));
  return search_reply(std::move(found.hits), request.offset, provider->name, std::move(found.total));
}

}  // namespace tolm::content
