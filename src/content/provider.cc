/*
 * Turns an op's raw arguments and the providers' JSON into checked values. The readers fall back
 * to a default when an argument is absent or not text, but fail on text outside the known set. The
 * version check builds on the loader tags of the game and the kind, and the host check on a parsed
 * address.
 */
#include "content/provider.h"

#include <algorithm>
#include <array>
#include <span>

#include "content/provider_json.h"
#include "network/allow_list.h"
#include "network/service_hosts.h"
#include "network/url.h"

namespace tolm::content {
namespace {

constexpr std::array<std::string_view, 4> kKinds = {"mod", "resourcepack", "shader", "modpack"};

constexpr bool is_base_on(std::string_view base, std::string_view host) {
  return base.starts_with("https://") && base.substr(8).starts_with(host) &&
         base.substr(8 + host.size()).starts_with("/");
}
// Each API base repeats a host name kept in the network code, so a change to one without the other
// stops the build.
static_assert(is_base_on(kModrinthApiBase, network::kModrinthApiHost));
static_assert(is_base_on(kCurseforgeApiBase, network::kCurseforgeApiHost));

bool array_holds_text(const nlohmann::json& value, std::string_view key, std::string_view text) {
  if (!value.is_object()) return false;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_array()) return false;
  return std::any_of(found->begin(), found->end(),
                     [&](const nlohmann::json& element) { return element.is_string() && element == text; });
}

// An address that doesn't parse counts as not on the hosts, so callers need no error path.
bool is_https_on(std::string_view address, std::span<const std::string_view> hosts) {
  const Result<network::Url> url = network::Url::parse(address);
  return url.ok() && network::is_plain_https_on(*url, hosts);
}

}  // namespace

Result<std::string> read_provider(const nlohmann::json& args) {
  const std::string provider = text_member(args, "provider").value_or(std::string(kModrinth));
  if (provider != kModrinth && provider != kCurseforge) return fail(kUnknownContentSource);
  return std::string(provider);
}

Result<std::string> read_kind(const nlohmann::json& args) {
  const std::string kind = text_member(args, "kind").value_or("mod");
  if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) return fail(kUnknownContentType);
  return std::string(kind);
}

uint32_t curseforge_class_id(std::string_view kind) {
  if (kind == "resourcepack") return 12;
  if (kind == "shader") return 6552;
  if (kind == "modpack") return 4471;
  return 6;
}

std::vector<std::string> platform_tag(const model::Game& game, std::string_view kind) {
  const std::string_view loader = loader_slug(game);
  // Tested before the loader, so that a resource pack gets its tag in a vanilla game too.
  if (kind == "resourcepack") return {"minecraft"};
  if (loader == "vanilla") return {};
  if (kind == "mod")
    return loader == "quilt" ? std::vector<std::string>{"quilt", "fabric"} : std::vector<std::string>{"fabric"};
  if (kind == "shader") return {"iris", "optifine"};
  return {};
}

Result<std::string> check_project_id(std::string_view text) {
  // Without "/", ".", "%" or "?" in the permitted set, an id can't add a path segment or a query
  // to a request.
  const bool allowed = !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!allowed) return fail(kInvalidProjectId);
  return std::string(text);
}

bool version_fits_game(const nlohmann::json& version, const model::Game& game, std::string_view kind) {
  if (!array_holds_text(version, "game_versions", game.version)) return false;
  const std::vector<std::string> tags = platform_tag(game, kind);
  // With no tags the game version alone decides. In a Quilt game, a mod listing only "fabric"
  // still fits, since one shared tag is enough.
  return tags.empty() || std::any_of(tags.begin(), tags.end(),
                                     [&](const std::string& tag) { return array_holds_text(version, "loaders", tag); });
}

std::string form_encode(std::string_view value) { return network::form_encode(value, network::is_unreserved); }

bool is_curseforge_cdn_url(std::string_view address) { return is_https_on(address, network::kCurseforgeCdnHosts); }

}  // namespace tolm::content
