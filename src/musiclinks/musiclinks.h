// Music links resolved through oEmbed, opened through the shell, and the desktop's media session.
// Every call blocks and answers one JSON value or one failure text that the dispatcher passes on
// unchanged. Any thread; several calls may run at once.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/core.h"
#include "network/https_client.h"
#include "network/shared_client.h"
#include "network/url.h"
#include "platform/media_sessions.h"

namespace tolm::musiclinks {

inline constexpr const char* kNotALink = "That isn't a link.";
inline constexpr const char* kOnlyPlainHttps = "Only plain https links are supported.";
inline constexpr const char* kUnsupportedService =
    "TOLM saves links from YouTube, YouTube Music, Spotify and Apple Music.";
inline constexpr const char* kUnreachableLink = "Couldn't reach the link. Check your connection and try again.";
inline constexpr const char* kShortLinkNowhere = "That short link didn't lead anywhere.";
inline constexpr const char* kShortLinkNotSpotify = "That short link didn't lead to a Spotify page.";
inline constexpr const char* kShortLinkElsewhere = "That short link leads somewhere TOLM doesn't support.";
inline constexpr const char* kShortLinkTooManyHops = "That short link redirects too many times.";
inline constexpr const char* kCannotOpenService =
    "TOLM only opens links from YouTube, YouTube Music, Spotify and Apple Music.";
inline constexpr const char* kBrowserFailed = "Couldn't open your browser.";
inline constexpr const char* kNothingPlaying = "Nothing is playing. Open Spotify (or any music app) and start a song.";
inline constexpr const char* kUnknownMediaAction = "Unknown media action.";

// Spotify's two short-link hosts, followed by hand to the item they name: a shared "spotify.link"
// link redirects to "spotify.app.link", whose page carries the web player's address. The page
// recognises the same two (ui/src/music/links.ts), which a test keeps equal.
inline constexpr std::array<std::string_view, 2> kSpotifyShortLinkHosts = {"spotify.link", "spotify.app.link"};
inline constexpr std::string_view kSoundCloudShortLinkHost = "on.soundcloud.com";

// Body caps: a short-link page, an oEmbed reply, and cover art of any source.
inline constexpr size_t kShortLinkPageLimit = 131'072;
inline constexpr size_t kOembedReplyLimit = 262'144;
inline constexpr size_t kCoverArtLimit = 524'288;
// The characters (Unicode scalar values) kept of a text that a service or a player gave, which
// the page shows: an oEmbed title, a track's title.
inline constexpr size_t kShownTextLimit = 200;

// The cover art of the last https address the media session showed, kept so that the page's
// poll every 2 s does not fetch the same picture again. Any thread.
class CoverArtCache {
 public:
  // The art kept for `address`, if it is the last one stored.
  std::optional<nlohmann::json> find(const std::string& address) const;
  void store(const std::string& address, nlohmann::json art);

 private:
  mutable std::mutex mutex_;
  std::string address_;  // under mutex_; empty: nothing kept
  nlohmann::json art_;
};

// What music links and the media session work with: the desktop's media players, the HTTPS
// client of the link lookups (the program's is built with link_client_options), the one of cover
// art (cover_art_client_options), and the cover art cache. Built once by the program; what it
// refers to outlives it.
struct MusicLinks {
  const platform::MediaSessions& media;
  network::SharedClient& link_client;
  network::SharedClient& art_client;
  std::shared_ptr<CoverArtCache> art = std::make_shared<CoverArtCache>();
};

// The settings of the link lookups: the program's user agent, no redirect followed (short links
// are followed by hand, each target checked), 6 s to connect and 8 s for a whole request.
network::ClientOptions link_client_options();

// The settings of cover art from the music services' image hosts: no redirect followed, and 3 s
// for a whole request, so that the page's poll is never kept waiting long.
network::ClientOptions cover_art_client_options();

// The text trimmed of Unicode white space and parsed as an absolute URL, "http" upgraded to
// "https". Fails with kNotALink when it does not parse, kOnlyPlainHttps for any other scheme, a
// user name, a password or a port other than 443. Pure.
Result<network::Url> require_https_link(std::string_view text);

// True for the ten hosts of the music services the program recognises, compared exactly. Pure.
bool is_supported_music_host(std::string_view host);

// The Spotify web player link that a short link's page names: from the first
// "https://open.spotify.com/" up to the first white space, quote, apostrophe or "<", "&amp;" read
// as "&", checked by require_https_link. Fails with kShortLinkNotSpotify when the page names none,
// else with require_https_link's texts. Pure.
Result<network::Url> spotify_address_in_page(std::string_view page);

// A link's "meta" from the body of its oEmbed reply: {"author", "thumb", "title"} from the texts
// "author_name", "thumbnail_url" and "title", each cut to 200 characters; null for a member that
// is no text, all three null for a body that is no JSON. Pure.
nlohmann::json read_oembed_meta(std::string_view body);

// The beginning of the body, at most `limit` bytes, read until its end, the limit or a failed
// read.
std::string read_body_prefix(network::Response& response, size_t limit);

// The same as text: the empty text unless those bytes are valid UTF-8 as a whole.
std::string read_capped_body(network::Response& response, size_t limit);

// The MusicLink of a pasted link, {"meta", "url"}: short links of Spotify and SoundCloud followed
// by hand (five passes at most, over https only), then the title, author and thumbnail from the
// service's oEmbed endpoint, "meta" null where it gave nothing. Fails with the texts above.
Result<nlohmann::json> resolve_music_link(const MusicLinks& music, std::string_view link);

// "spotify:<kind>:<id>" for a Spotify web player link to a track, album, playlist, artist, show or
// episode, else none. Pure.
std::optional<std::string> spotify_app_address(const network::Url& link);

// Whether the Spotify app handles its own links on this desktop. Never fails.
bool is_spotify_installed();

// Opens a recognised link through Core's shell, a Spotify link in the app when it is installed,
// else in the browser: {"opened": "app" | "browser"}. Fails with kCannotOpenService or
// kBrowserFailed among others.
Result<nlohmann::json> open_music_link(const MusicLinks& music, model::Core& core, std::string_view link);

// The player that `prefer` picks: "any" among other programs' players only, the first playing,
// else the first Spotify, else the current one; "" the current player (the first playing, else
// paused, else the first that answered), own included; any other text the first player whose app, lower-cased,
// holds it lower-cased. None when nothing fits; fails with the media sessions' message.
Result<std::optional<platform::MediaPlayer>> current_media_session(const MusicLinks& music, std::string_view prefer);

// The display name of a player's source program by its app text.
std::string source_name(std::string_view app);

// The cover art at `address` as a data URL of at most kCoverArtLimit bytes, or null: a file:
// path (a regular file that begins with a PNG or JPEG signature, never waited on), a data: URL,
// or an https address on one of the music services' image hosts, fetched at most once while it
// stays the last one asked for.
nlohmann::json read_cover_art(const MusicLinks& music, std::string_view address);

// MediaSessionInfo: {"active": false}, or the picked player's app, title, artist (its first
// artists joined with ", "), album, playing state, source name and cover art, each text cut to
// kShownTextLimit characters. Fails with the message of a picked player that did not answer.
Result<nlohmann::json> read_media_session(const MusicLinks& music, std::string_view prefer);

// Sends "next", "previous" or "toggle" to the picked player: {"ok": bool}. Fails with
// kNothingPlaying, kUnknownMediaAction, the unavailable text when the player did not answer or
// quit meanwhile, or the player's message.
Result<nlohmann::json> control_media_session(const MusicLinks& music, std::string_view prefer, std::string_view action);

}  // namespace tolm::musiclinks
