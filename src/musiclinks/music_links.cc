// Music links: the check of a pasted link, the short links followed by hand, the oEmbed lookup,
// and opening a link in the Spotify app or the browser.
#include <algorithm>
#include <array>
#include <chrono>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "musiclinks/musiclinks.h"
#include "network/shared_client.h"
#include "platform/desktop_apps.h"

namespace tolm::musiclinks {
namespace {
using network::Url;
using nlohmann::json;

constexpr std::string_view kYouTubeHost = "youtube.com";
constexpr std::string_view kYouTubeWwwHost = "www.youtube.com";
constexpr std::string_view kYouTubeMobileHost = "m.youtube.com";
constexpr std::string_view kYouTubeShortHost = "youtu.be";
constexpr std::string_view kYouTubeMusicHost = "music.youtube.com";
constexpr std::string_view kSpotifyHost = "open.spotify.com";
constexpr std::string_view kAppleMusicHost = "music.apple.com";
constexpr std::string_view kSoundCloudHost = "soundcloud.com";
constexpr std::string_view kSoundCloudWwwHost = "www.soundcloud.com";
constexpr std::string_view kSoundCloudMobileHost = "m.soundcloud.com";

constexpr std::array<std::string_view, 10> kMusicHosts = {
    kYouTubeHost, kYouTubeWwwHost, kYouTubeMobileHost, kYouTubeShortHost,  kYouTubeMusicHost,
    kSpotifyHost, kAppleMusicHost, kSoundCloudHost,    kSoundCloudWwwHost, kSoundCloudMobileHost,
};
// The hosts followed by hand: Spotify's two and SoundCloud's.
constexpr std::array<std::string_view, 3> kShortLinkHosts = {kSpotifyShortLinkHosts[0], kSpotifyShortLinkHosts[1],
                                                             kSoundCloudShortLinkHost};

constexpr std::string_view kSpotifyPagePrefix = "https://open.spotify.com/";
constexpr const char* kYouTubeOembed = "https://www.youtube.com/oembed";
constexpr const char* kSoundCloudOembed = "https://soundcloud.com/oembed";
constexpr const char* kSpotifyOembed = "https://open.spotify.com/oembed";

constexpr std::array<std::string_view, 6> kSpotifyKinds = {"track", "album", "playlist", "artist", "show", "episode"};
constexpr size_t kSpotifyIdLength = 22;

constexpr int kShortLinkPasses = 5;

// The link with "http" upgraded to "https"; kOnlyPlainHttps for any other scheme, a user name, a
// password or a port of its own.
Result<Url> plain_https(Url link) {
  if (link.scheme() == "http") {
    Result<Url> secure = link.with_scheme("https");
    if (!secure.ok()) return fail(kNotALink);
    link = std::move(*secure);
  }
  if (link.scheme() != "https" || link.has_credentials() || link.port()) return fail(kOnlyPlainHttps);
  return link;
}

bool is_short_link_host(std::string_view host) {
  return std::find(kShortLinkHosts.begin(), kShortLinkHosts.end(), host) != kShortLinkHosts.end();
}

// A Location value as text: anything but tab and visible ASCII makes it empty.
std::string location_text(const network::Response& response) {
  const std::optional<std::string> location = response.header("location");
  if (!location || !network::is_header_text(*location)) return "";
  return *location;
}

// The target of a short link's redirect, held to the rule of a pasted link: an http target is
// upgraded rather than sent in the clear, and one with a user name, a password or a port of its
// own is refused, so none of them reaches a request or the oEmbed query.
Result<Url> redirect_target(const Url& current, const network::Response& response) {
  std::string reference = location_text(response);
  if (reference.empty()) reference = current.text().substr(0, current.text().find('#'));
  Result<Url> target = current.resolve(reference);
  if (!target.ok()) return fail(kShortLinkNowhere);
  return plain_https(std::move(*target));
}

}  // namespace

Result<Url> spotify_address_in_page(std::string_view page) {
  const size_t start = page.find(kSpotifyPagePrefix);
  if (start == std::string_view::npos) return fail(kShortLinkNotSpotify);
  std::string_view address = split_at_white_space(page.substr(start)).front();
  address = address.substr(0, address.find_first_of("\"'<"));
  std::string text(address);
  for (size_t at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1)) {
    text.replace(at, 5, "&");
  }
  return require_https_link(text);
}

namespace {

// Follows the pasted link until it names a recognised host.
Result<Url> follow_short_links(const network::HttpsClient& client, Url link) {
  for (int pass = 0; pass < kShortLinkPasses; ++pass) {
    if (is_supported_music_host(link.host())) return link;
    if (!is_short_link_host(link.host())) return fail(kShortLinkElsewhere);
    Result<network::Response> response = client.send(link, network::Request{});
    if (!response.ok()) return fail(kUnreachableLink);
    if (response->status() >= 300 && response->status() <= 399) {
      TOLM_ASSIGN_OR_RETURN(link, redirect_target(link, *response));
    } else {
      TOLM_ASSIGN_OR_RETURN(link, spotify_address_in_page(read_capped_body(*response, kShortLinkPageLimit)));
    }
  }
  return fail(kShortLinkTooManyHops);
}

const char* oembed_endpoint(std::string_view host) {
  if (host == kSoundCloudHost || host == kSoundCloudWwwHost || host == kSoundCloudMobileHost) return kSoundCloudOembed;
  if (host == kSpotifyHost) return kSpotifyOembed;
  return kYouTubeOembed;
}

// The link as YouTube's endpoint knows it: its bare, mobile and Music hosts as the www host.
std::string oembed_lookup_link(const Url& link) {
  const std::string_view host = link.host();
  if (host != kYouTubeHost && host != kYouTubeMobileHost && host != kYouTubeMusicHost) return link.text();
  std::string text = "https://" + std::string(kYouTubeWwwHost) + link.path();
  if (link.query()) text += "?" + *link.query();
  if (link.fragment()) text += "#" + *link.fragment();
  return text;
}

json meta_text(const json& reply, std::string_view key) {
  const std::string* text = json_text_member(reply, key);
  if (text == nullptr) return nullptr;
  return std::string(first_scalars(*text, kShownTextLimit));
}

// "meta" of a resolved link: null when the request failed or was refused, else the three texts.
json fetch_meta(const network::HttpsClient& client, const Url& link) {
  const std::string query =
      "?format=json&url=" + network::form_encode(oembed_lookup_link(link), network::is_unreserved);
  const Result<Url> endpoint = Url::parse(oembed_endpoint(link.host()) + query);
  if (!endpoint.ok()) return nullptr;
  Result<network::Response> response = client.send(*endpoint, network::Request{});
  if (!response.ok() || response->status() < 200 || response->status() > 299) return nullptr;
  return read_oembed_meta(read_capped_body(*response, kOembedReplyLimit));
}

}  // namespace

json read_oembed_meta(std::string_view body) {
  const json reply = parse_json(body).value_or(json::object());
  return {{"author", meta_text(reply, "author_name")},
          {"thumb", meta_text(reply, "thumbnail_url")},
          {"title", meta_text(reply, "title")}};
}

Result<Url> require_https_link(std::string_view text) {
  Result<Url> link = Url::parse(trim_white_space(text));
  if (!link.ok()) return fail(kNotALink);
  return plain_https(std::move(*link));
}

bool is_supported_music_host(std::string_view host) {
  return std::find(kMusicHosts.begin(), kMusicHosts.end(), host) != kMusicHosts.end();
}

std::string read_body_prefix(network::Response& response, size_t limit) {
  std::string body;
  std::array<char, 65'536> block;
  while (body.size() < limit) {
    const Result<size_t> n = response.read(block.data(), std::min(block.size(), limit - body.size()));
    if (!n.ok() || *n == 0) break;
    body.append(block.data(), *n);
  }
  return body;
}

std::string read_capped_body(network::Response& response, size_t limit) {
  std::string body = read_body_prefix(response, limit);
  return is_valid_utf8(body) ? body : std::string();
}

network::ClientOptions link_client_options() {
  network::ClientOptions options;
  options.user_agent = network::user_agent();
  options.connect_timeout = std::chrono::seconds(6);
  options.request_timeout = std::chrono::seconds(8);
  options.total_timeout = std::chrono::seconds(8);
  return options;
}

Result<json> resolve_music_link(const MusicLinks& music, std::string_view text) {
  TOLM_ASSIGN_OR_RETURN(const Url pasted, require_https_link(text));
  if (!is_supported_music_host(pasted.host()) && !is_short_link_host(pasted.host())) return fail(kUnsupportedService);
  TOLM_ASSIGN_OR_RETURN(const network::HttpsClient client, network::build_https_client(music.link_client));
  TOLM_ASSIGN_OR_RETURN(const Url link, follow_short_links(client, pasted));
  const json meta = link.host() == kAppleMusicHost ? json(nullptr) : fetch_meta(client, link);
  return json{{"meta", meta}, {"url", link.text()}};
}

std::optional<std::string> spotify_app_address(const Url& link) {
  if (link.host() != kSpotifyHost) return std::nullopt;
  const std::string_view path = link.path();
  const size_t split = path.find('/', 1);
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view kind = path.substr(1, split - 1);
  const std::string_view id = path.substr(split + 1);
  const bool known_kind = std::find(kSpotifyKinds.begin(), kSpotifyKinds.end(), kind) != kSpotifyKinds.end();
  const bool plain_id = id.size() == kSpotifyIdLength && std::all_of(id.begin(), id.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                        });
  if (!known_kind || !plain_id) return std::nullopt;
  return "spotify:" + std::string(kind) + ":" + std::string(id);
}

bool is_spotify_installed() { return platform::has_uri_scheme_handler("spotify"); }

Result<json> open_music_link(const MusicLinks&, model::Core& core, std::string_view text) {
  TOLM_ASSIGN_OR_RETURN(const Url link, require_https_link(text));
  if (!is_supported_music_host(link.host())) return fail(kCannotOpenService);
  if (core.shell == nullptr) return fail(kBrowserFailed);
  const std::optional<std::string> app = spotify_app_address(link);
  if (app && is_spotify_installed() && core.shell->open_uri(*app).ok()) return json{{"opened", "app"}};
  if (!core.shell->open_uri(link.text()).ok()) return fail(kBrowserFailed);
  return json{{"opened", "browser"}};
}

}  // namespace tolm::musiclinks
