// Music links against the music services of FakeServices: the check of a pasted link, the short
// links followed by hand, the oEmbed lookup and its caps, and opening a link in the app or the
// browser.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "music_clients.h"
#include "musiclinks/musiclinks.h"
#include "platform/linux/mpris_sessions.h"
#include "support/fake_services.h"
#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace tolm::musiclinks {
namespace {
using nlohmann::json;
using testing::Reply;

const std::vector<std::string> kMusicServiceHosts = {"www.youtube.com", "soundcloud.com",   "open.spotify.com",
                                                     "spotify.link",    "spotify.app.link", "on.soundcloud.com",
                                                     "example.com"};

// Exactly 22 characters, the length spotify_app_address takes. Tests below drop or swap a
// character to fall just outside the rule.
constexpr const char* kTrackId = "4uLU6hMCjMI75M1A2tKUQC";
const std::string kTrack = std::string("https://open.spotify.com/track/") + kTrackId;
// The track address as it must stand inside a query: ":" becomes %3A and "/" becomes %2F.
const std::string kTrackQuery = std::string("url=https%3A%2F%2Fopen.spotify.com%2Ftrack%2F") + kTrackId;
// Written in the form logged() gives. The encoded link ends the query, so a case can append to it:
// "%3Fsi%3D1%26context%3Dx" is the expected rest for "?si=1&context=x".
const std::string kSpotifyLookup = "open.spotify.com /oembed?format=json&" + kTrackQuery;

const json kSpotifyMeta = {
    {"title", "Song"}, {"author_name", "Artist"}, {"thumbnail_url", "https://i.scdn.co/image/a"}};
// What the lookup must make of kSpotifyMeta: author_name is handed on as author, thumbnail_url as
// thumb, and title keeps its name.
const json kSpotifyAnswer = {{"author", "Artist"}, {"thumb", "https://i.scdn.co/image/a"}, {"title", "Song"}};

// One scripted address. The path is matched without its query: the reply under "/Lh6MLTOo2Bb" also
// serves the request that carries "?_p=c91d". The last reply keeps serving once the list is used
// up, which is how a single redirect answers all five requests of the loop case.
struct Route {
  std::string host;
  std::string path;
  std::vector<Reply> replies;
};

// Reply::redirect takes a location, so a redirect that lacks one has to be put together by hand.
Reply no_location_redirect() {
  Reply reply;
  reply.status = 302;
  return reply;
}

Reply oembed(const json& body) { return Reply::text(200, body.dump()); }

// A case with no routes and no requests must be settled without the network. The flag `fails`
// decides how `answer` is read, so the two must agree: a failure text without the flag would be
// compared in its quoted JSON form and could not match.
struct LinkCase {
  const char* label;
  std::string link;
  std::vector<Route> routes;
  json answer;  // the reply, or the failure text as a JSON string
  bool fails = false;
  // Compared as a whole, so an extra, missing or reordered request fails the case.
  std::vector<std::string> requests;  // "host path?query", in order
};

// The meta is null when there is no lookup or the lookup failed. nlohmann's json sorts the keys of
// an object, so the order they are written in here doesn't affect the compared text.
json resolved(const std::string& url, json meta) { return {{"meta", std::move(meta)}, {"url", url}}; }

// Short links are followed one request at a time until a recognised host turns up. In the
// fourth-hop case /a, /b, /c and /d each redirect, the last one to the track, so four requests
// come before the lookup. A chain that finds no such host ends after five requests, with the "too
// many times" message.
std::vector<LinkCase> link_cases() {
  // Also registered in the cases whose hop carries a user name or a port. There the lookup could
  // be answered, so its absence from the log shows that the link was refused first.
  const Route spotify_oembed{"open.spotify.com", "/oembed", {oembed(kSpotifyMeta)}};
  // 300,000 bytes of filler, above the 256 KiB (262,144 bytes) that are read of a reply. The JSON
  // is cut inside this string.
  const std::string padded = std::string(300'000, 'a');
  std::string title_250;
  // Each "ä" takes two bytes in UTF-8, so this title has 500 bytes and the expected one 400. A
  // limit counted in bytes would leave 100 characters instead of 200, and the case would fail.
  for (int i = 0; i < 250; ++i) title_250 += "ä";
  std::string title_200;
  for (int i = 0; i < 200; ++i) title_200 += "ä";
  // The Spotify address early, and a two-byte character across the 128 KiB cap.
  std::string cut_page = "<a href=\"" + kTrack + "\">";
  // The spaces bring the page to 131,071 bytes, one less than the cap of 131,072. The first byte
  // of "ä" is then the last one kept and its second byte is lost. The address before it must stay
  // shorter than the padding target, or the subtraction would wrap around.
  cut_page += std::string(131'071 - cut_page.size(), ' ') + "ä and more";
  // A lookup answered with status 200 whose body can't be parsed gives an object of three nulls. A
  // lookup answered with status 500 gives a null meta instead, so the two cases expect different
  // answers.
  const json three_nulls = {{"author", nullptr}, {"thumb", nullptr}, {"title", nullptr}};
  return {
      {"http, an upper-case host and spaces give the https form",
       "  HTTP://OPEN.SPOTIFY.COM/track/" + std::string(kTrackId) + " \n",
       {spotify_oembed},
       resolved(kTrack, kSpotifyAnswer),
       false,
       {kSpotifyLookup}},
      {"another port", "https://open.spotify.com:8443/track/x", {}, "Only plain https links are supported.", true, {}},
      {"a user name", "https://me@open.spotify.com/track/x", {}, kOnlyPlainHttps, true, {}},
      {"another scheme", "ftp://open.spotify.com/track/x", {}, kOnlyPlainHttps, true, {}},
      {"the written default port",
       "https://open.spotify.com:443/track/" + std::string(kTrackId),
       {spotify_oembed},
       resolved(kTrack, kSpotifyAnswer),
       false,
       {kSpotifyLookup}},
      {"no link", "open spotify please", {}, "That isn't a link.", true, {}},
      {"another service",
       "https://example.com/track",
       {},
       "TOLM saves links from YouTube, YouTube Music, Spotify and Apple Music.",
       true,
       {}},
      {"a short-link page cut at the quote, &amp; read as &",
       "https://spotify.link/abc",
       {{"spotify.link", "/abc", {Reply::text(200, "<html><a href=\"" + kTrack + "?si=1&amp;context=x\">open</a>")}},
        spotify_oembed},
       resolved(kTrack + "?si=1&context=x", kSpotifyAnswer),
       false,
       {"spotify.link /abc", kSpotifyLookup + "%3Fsi%3D1%26context%3Dx"}},
      {"a shared link as Spotify serves it: a redirect to its app-link host, whose page names the item",
       "https://spotify.link/Lh6MLTOo2Bb",
       {{"spotify.link", "/Lh6MLTOo2Bb", {Reply::redirect(307, "https://spotify.app.link/Lh6MLTOo2Bb?_p=c91d")}},
        {"spotify.app.link",
         "/Lh6MLTOo2Bb",
         {Reply::text(200, "<script>window.location = \"" + kTrack + "\";</script>")}},
        spotify_oembed},
       resolved(kTrack, kSpotifyAnswer),
       false,
       {"spotify.link /Lh6MLTOo2Bb", "spotify.app.link /Lh6MLTOo2Bb?_p=c91d", kSpotifyLookup}},
      {"a page whose cap cuts a character counts as one without the address",
       "https://spotify.link/cut",
       {{"spotify.link", "/cut", {Reply::text(200, cut_page)}}},
       "That short link didn't lead to a Spotify page.",
       true,
       {"spotify.link /cut"}},
      {"a link that redirects to itself",
       "https://spotify.link/loop",
       {{"spotify.link", "/loop", {Reply::redirect(302, "/loop")}}},
       "That short link redirects too many times.",
       true,
       std::vector<std::string>(5, "spotify.link /loop")},
      {"a recognised host on the fourth hop",
       "https://spotify.app.link/a",
       {{"spotify.app.link", "/a", {Reply::redirect(301, "https://spotify.app.link/b")}},
        {"spotify.app.link", "/b", {Reply::redirect(302, "/c")}},
        {"spotify.app.link", "/c", {Reply::redirect(307, "https://spotify.link/d")}},
        {"spotify.link", "/d", {Reply::redirect(302, kTrack)}},
        spotify_oembed},
       resolved(kTrack, kSpotifyAnswer),
       false,
       {"spotify.app.link /a", "spotify.app.link /b", "spotify.app.link /c", "spotify.link /d", kSpotifyLookup}},
      {"a redirect without a location",
       "https://spotify.link/bare",
       {{"spotify.link", "/bare", {no_location_redirect()}}},
       kShortLinkTooManyHops,
       true,
       std::vector<std::string>(5, "spotify.link /bare")},
      {"a SoundCloud short link's own page without a Spotify address",
       "https://on.soundcloud.com/x",
       {{"on.soundcloud.com", "/x", {Reply::text(200, "<html>just a page</html>")}}},
       kShortLinkNotSpotify,
       true,
       {"on.soundcloud.com /x"}},
      {"a hop to another host",
       "https://spotify.link/away",
       {{"spotify.link", "/away", {Reply::redirect(302, "https://example.com/x")}}},
       "That short link leads somewhere TOLM doesn't support.",
       true,
       {"spotify.link /away"}},
      {"a hop that does not resolve",
       "https://spotify.link/broken",
       {{"spotify.link", "/broken", {Reply::redirect(302, "https://exa mple.com/")}}},
       "That short link didn't lead anywhere.",
       true,
       {"spotify.link /broken"}},
      {"an http hop fetched over https",
       "https://spotify.link/plain",
       {{"spotify.link", "/plain", {Reply::redirect(302, "http://spotify.app.link/z")}},
        {"spotify.app.link", "/z", {Reply::redirect(302, kTrack)}},
        spotify_oembed},
       resolved(kTrack, kSpotifyAnswer),
       false,
       {"spotify.link /plain", "spotify.app.link /z", kSpotifyLookup}},
      {"a hop to a user name and password, which never reach a request",
       "https://spotify.link/creds",
       {{"spotify.link",
         "/creds",
         {Reply::redirect(302, "https://user:pw@open.spotify.com/track/" + std::string(kTrackId))}},
        spotify_oembed},
       kOnlyPlainHttps,
       true,
       {"spotify.link /creds"}},
      {"a hop to a port of its own",
       "https://spotify.app.link/port",
       {{"spotify.app.link",
         "/port",
         {Reply::redirect(301, "https://open.spotify.com:8443/track/" + std::string(kTrackId))}},
        spotify_oembed},
       kOnlyPlainHttps,
       true,
       {"spotify.app.link /port"}},
      {"Apple Music has no lookup",
       "https://music.apple.com/us/album/x/1",
       {},
       resolved("https://music.apple.com/us/album/x/1", nullptr),
       false,
       {}},
      {"YouTube Music looked up on YouTube's www host",
       "https://music.youtube.com/watch?v=abc",
       {{"www.youtube.com", "/oembed", {oembed({{"title", "Video"}, {"author_name", "Channel"}})}}},
       resolved("https://music.youtube.com/watch?v=abc",
                {{"author", "Channel"}, {"thumb", nullptr}, {"title", "Video"}}),
       false,
       {"www.youtube.com /oembed?format=json&url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc"}},
      {"the short YouTube host kept",
       "https://youtu.be/abc",
       {{"www.youtube.com", "/oembed", {oembed({{"title", "Video"}})}}},
       resolved("https://youtu.be/abc", {{"author", nullptr}, {"thumb", nullptr}, {"title", "Video"}}),
       false,
       {"www.youtube.com /oembed?format=json&url=https%3A%2F%2Fyoutu.be%2Fabc"}},
      {"a long title cut to 200 characters, a number as null",
       "https://soundcloud.com/artist/song",
       {{"soundcloud.com", "/oembed", {oembed({{"title", title_250}, {"author_name", 5}})}}},
       resolved("https://soundcloud.com/artist/song", {{"author", nullptr}, {"thumb", nullptr}, {"title", title_200}}),
       false,
       {"soundcloud.com /oembed?format=json&url=https%3A%2F%2Fsoundcloud.com%2Fartist%2Fsong"}},
      {"a reply over 256 KiB no longer parses",
       "https://soundcloud.com/artist/song",
       {{"soundcloud.com", "/oembed", {oembed({{"title", "Song"}, {"pad", padded}})}}},
       resolved("https://soundcloud.com/artist/song", three_nulls),
       false,
       {"soundcloud.com /oembed?format=json&url=https%3A%2F%2Fsoundcloud.com%2Fartist%2Fsong"}},
      {"a failed lookup",
       "https://www.soundcloud.com/artist/song",
       {{"soundcloud.com", "/oembed", {Reply::text(500, "{}")}}},
       resolved("https://www.soundcloud.com/artist/song", nullptr),
       false,
       {"soundcloud.com /oembed?format=json&url=https%3A%2F%2Fwww.soundcloud.com%2Fartist%2Fsong"}},
  };
}

// The "?" is left out when there is no query, so a plain request reads "spotify.link /abc".
std::string logged(const testing::LoggedRequest& request) {
  return request.host + " " + request.path + (request.query.empty() ? "" : "?" + request.query);
}

// Each case gets its own fake services, so its log starts empty and no route of an earlier case
// can answer for it.
TEST(ResolveMusicLink, FollowsShortLinksAndLooksTheLinkUp) {
  const platform::MprisSessions media;
  for (const LinkCase& c : link_cases()) {
    SCOPED_TRACE(c.label);
    testing::FakeServices services(kMusicServiceHosts);
    // Clients of the case's own, made after the services: their connections close first.
    testing::MusicClients clients;
    const MusicLinks music{media, clients.links, clients.art};
    for (const Route& route : c.routes) services.on(route.host, route.path, route.replies);
    const Result<json> answer = resolve_music_link(music, c.link);
    if (c.fails) {
      // Either outcome is turned into text first, so an unexpected success shows up as a readable
      // mismatch. The expected text is taken out of its JSON string because dump() would put
      // quotes around it.
      EXPECT_EQ(answer.ok() ? answer->dump() : answer.error(), c.answer.get<std::string>());
    } else {
      EXPECT_EQ(answer.ok() ? answer->dump() : answer.error(), c.answer.dump());
    }
    std::vector<std::string> requests;
    for (const testing::LoggedRequest& request : services.requests()) {
      requests.push_back(logged(request));
      // Checked on short-link hops and oEmbed lookups alike. A request without the header counts
      // as an empty string and fails.
      EXPECT_EQ(request.header("User-Agent").value_or(""), "TOLM/1.9.0 (Minecraft Java launcher)");
    }
    EXPECT_EQ(requests, c.requests);
  }
}

// The lookups go over the client the services hold: one after another they share its
// connection instead of each opening one of its own.
TEST(ResolveMusicLink, LookupsGoOverTheClientItIsGiven) {
  testing::FakeServices services(kMusicServiceHosts);
  const platform::MprisSessions media;
  testing::MusicClients clients;
  const MusicLinks music{media, clients.links, clients.art};
  // One reply is enough for the three passes below, as the last one scripted is repeated.
  services.on("open.spotify.com", "/oembed", {oembed(kSpotifyMeta)});
  for (int pass = 0; pass < 3; ++pass) {
    const Result<json> answer = resolve_music_link(music, kTrack);
    EXPECT_EQ(answer.ok() ? answer->dump() : answer.error(), resolved(kTrack, kSpotifyAnswer).dump());
  }
  const std::vector<testing::LoggedRequest> requests = services.requests();
  // An assertion and not an expectation, because the lines after it index the log: with fewer
  // requests they would read past its end.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].connection, requests[0].connection);
  EXPECT_EQ(requests[2].connection, requests[0].connection);
}

// A short link or a lookup that never answers ends at the limit of the client it is given.
TEST(ResolveMusicLink, AServiceThatNeverAnswersEndsWithinTheClientsLimit) {
  // Starts from the program's own link options and changes only the two limits, so everything else
  // about the client stays as in use.
  network::ClientOptions quick = link_client_options();
  quick.request_timeout = std::chrono::milliseconds(300);
  quick.total_timeout = std::chrono::milliseconds(300);
  testing::FakeServices services(kMusicServiceHosts);
  const platform::MprisSessions media;
  // Only the link client gets the short limit. The cover-art client keeps its default options.
  testing::MusicClients clients(quick);
  const MusicLinks music{media, clients.links, clients.art};
  Reply stalled = Reply::text(200, "{}");
  // 30 s is far beyond the 300 ms limit, so the reply can't arrive in time and the client has to
  // give up by itself.
  stalled.delay = std::chrono::seconds(30);
  services.on("spotify.link", "/abc", {stalled});
  services.on("open.spotify.com", "/oembed", {stalled});
  // Taken after the servers and clients are set up, so that only the two resolves are timed.
  const auto start = std::chrono::steady_clock::now();
  const Result<json> short_link = resolve_music_link(music, "https://spotify.link/abc");
  EXPECT_EQ(short_link.ok() ? short_link->dump() : short_link.error(),
            "Couldn't reach the link. Check your connection and try again.");
  // A lookup that times out is no failure of the link: the answer still carries the url, with a
  // null meta. The short link above has no address to fall back on, so the same time-out is an
  // error there.
  const Result<json> looked_up = resolve_music_link(music, kTrack);
  EXPECT_EQ(looked_up.ok() ? looked_up->dump() : looked_up.error(), resolved(kTrack, nullptr).dump());
  // The program's own link client would wait 8 s for each.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// Opens links through a core whose shell records calls instead of starting programs. The order of
// the members matters: `music` is built from `media` and `clients`, and `core` from `root` and
// `shell`, so each must stay below what it uses.
class OpenMusicLinkTest : public ::testing::Test {
 protected:
  Result<json> open(const std::string& link) { return open_music_link(music, *core, link); }
  // The addresses handed to the shell since its last clear(), oldest first. Other kinds of shell
  // calls are left out.
  std::vector<std::string> opened() const {
    std::vector<std::string> uris;
    for (const testing::RecordedCall& call : shell->calls_named("open_uri")) uris.push_back(call.args["uri"]);
    return uris;
  }

  const platform::MprisSessions media;
  testing::MusicClients clients;
  const MusicLinks music{media, clients.links, clients.art};
  testing::TempDataDir root;
  // Shared with the core, so the tests can script failures and read the calls of the very shell
  // that the core uses.
  std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
  std::shared_ptr<model::Core> core = testing::core_with_games(root.path() / "data", {}, shell);
};

TEST_F(OpenMusicLinkTest, LinksThatAreNoAppAddressOpenInTheBrowser) {
  // Each link misses the app-address rule in one way: a trailing slash, an id of 21 characters, a
  // kind that isn't known, and a host other than Spotify's.
  for (const std::string& link :
       {kTrack + "/", kTrack.substr(0, kTrack.size() - 1), std::string("https://open.spotify.com/podcast/") + kTrackId,
        std::string("https://soundcloud.com/artist/song")}) {
    // Drops the calls of the previous link, so that the comparison below sees one link at a time.
    shell->clear();
    EXPECT_EQ(open(link).value(), json({{"opened", "browser"}})) << link;
    // Exactly one call, with the link unchanged: no app address was tried before the browser.
    EXPECT_EQ(opened(), std::vector<std::string>{link});
  }
}

// Short links are accepted by resolve_music_link but not here, where a link must already name one
// of the services.
TEST_F(OpenMusicLinkTest, ShortLinksAndOtherHostsAreRefused) {
  for (const char* link : {"https://spotify.link/abc", "https://on.soundcloud.com/x", "https://example.com/"}) {
    EXPECT_EQ(open(link).error(), "TOLM only opens links from YouTube, YouTube Music, Spotify and Apple Music.")
        << link;
  }
  EXPECT_EQ(open("https://open.spotify.com:8443/track/x").error(), kOnlyPlainHttps);
  // Covers the refusals of the whole test: none of them reached the shell.
  EXPECT_TRUE(opened().empty());
}

TEST_F(OpenMusicLinkTest, AFailedOpenIsTheBrowserMessage) {
  // The shell's own text, "No handler", must not reach the caller, who gets the fixed message
  // instead.
  shell->fail_requests("open_uri", "No handler");
  EXPECT_EQ(open("https://www.youtube.com/watch?v=abc").error(), "Couldn't open your browser.");
}

TEST(SpotifyAppAddress, TakesTwoSegmentsOfAKnownKindAndA22CharacterId) {
  struct Case {
    std::string link;
    std::optional<std::string> address;
  };
  const std::string id = kTrackId;
  // The query is ignored, but the path must be exactly a kind and an id. A trailing slash or a
  // leading "intl-de" breaks that. Replacing the first character by a "-" at the end keeps the
  // length at 22, so that row fails on the character and not on the count.
  for (const Case& c : std::vector<Case>{
           {"https://open.spotify.com/track/" + id, "spotify:track:" + id},
           {"https://open.spotify.com/episode/" + id + "?si=x", "spotify:episode:" + id},
           {"https://open.spotify.com/track/" + id + "/", std::nullopt},
           {"https://open.spotify.com/intl-de/track/" + id, std::nullopt},
           {"https://open.spotify.com/track/" + id.substr(1), std::nullopt},
           {"https://open.spotify.com/track/" + id.substr(1) + "-", std::nullopt},
           {"https://open.spotify.com/user/" + id, std::nullopt},
           {"https://soundcloud.com/track/" + id, std::nullopt},
       }) {
    EXPECT_EQ(spotify_app_address(network::Url::parse(c.link).value()), c.address) << c.link;
  }
}

}  // namespace
}  // namespace tolm::musiclinks
