// News, servers and music: the official news and patch notes, the server list and its pings,
// music links, the music apps and the system's media session.
#include <string>
#include <vector>

#include "base/platform_texts.h"
#include "commands/arguments.h"
#include "commands/messages.h"
#include "commands/ops/op_groups.h"
#include "commands/replies.h"
#include "musiclinks/musiclinks.h"
#include "news/news.h"
#include "servers/servers.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

constexpr const char* kMissingAddresses = "Missing addresses";
constexpr const char* kUnknownMusicApp = "Unknown music app.";
constexpr const char* kSpotifyMissing = platform_texts::text(platform_texts::kSpotifyMissing);

constexpr const char* kSpotifyLink = "spotify:";
constexpr const char* kYouTubeMusicLink = "https://music.youtube.com/";

Reply official_news(const Request& r) { return news::fetch_official_news(r.services().news, *r.core); }
Reply news_feed(const Request& r) { return news::build_news_feed(r.services().news, *r.core); }

Reply patch_notes(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  return news::fetch_patch_notes(r.services().news, *r.core, path);
}

Reply servers_list(const Request& r) { return servers::list_servers(r.services().servers, *r.core); }

Reply server_add(const Request& r) {
  const std::string name = optional_str_arg(r.args, "name").value_or("");
  TOLM_ASSIGN_OR_RETURN(const std::string address, require_str_arg(r.args, "address"));
  return servers::add_server(r.services().servers, *r.core, name, address);
}

Reply server_remove(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string address, require_str_arg(r.args, "address"));
  return servers::remove_server(r.services().servers, *r.core, address);
}

Reply server_ping(const Request& r) {
  const json* items = array_arg(r.args, "addresses");
  if (items == nullptr) return fail(kMissingAddresses);
  std::vector<std::string> addresses;
  for (const json& item : *items) {
    if (item.is_string()) addresses.push_back(item.get<std::string>());
  }
  return servers::ping_servers(r.services().servers, addresses);
}

Reply music_link(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
  return musiclinks::resolve_music_link(r.services().music, url);
}

Reply open_music_link(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
  if (!r.core->shell) return fail(kNoDesktopWindow);
  return musiclinks::open_music_link(r.services().music, *r.core, url);
}

// Opens a music app's link; any failure of the opener answers the app's own message.
Reply open_app_link(const Request& r, const std::string& link) {
  if (!r.core->shell) return fail(kNoDesktopWindow);
  if (!r.core->shell->open_uri(link).ok())
    return fail(link == kSpotifyLink ? kSpotifyMissing : musiclinks::kBrowserFailed);
  return json(true);
}

Reply open_spotify(const Request& r) { return open_app_link(r, kSpotifyLink); }

Reply open_music_app(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string app, require_str_arg(r.args, "app"));
  if (app == "spotify") return open_app_link(r, kSpotifyLink);
  if (app == "ytmusic") return open_app_link(r, kYouTubeMusicLink);
  return fail(kUnknownMusicApp);
}

Reply media_now(const Request& r) {
  return musiclinks::read_media_session(r.services().music, optional_str_arg(r.args, "prefer").value_or(""));
}

Reply media_control(const Request& r) {
  const std::string prefer = optional_str_arg(r.args, "prefer").value_or("");
  TOLM_ASSIGN_OR_RETURN(const std::string action, require_str_arg(r.args, "action"));
  return musiclinks::control_media_session(r.services().music, prefer, action);
}

constexpr OpRow kRows[] = {
    {.name = "news", .handler = official_news},
    {.name = "newsFeed", .handler = news_feed},
    {.name = "patchNotes", .handler = patch_notes},
    {.name = "servers", .handler = servers_list},
    {.name = "serverAdd", .handler = server_add},
    {.name = "serverRemove", .handler = server_remove},
    {.name = "serverPing", .handler = server_ping},
    {.name = "musicLink", .handler = music_link},
    {.name = "openMusicLink", .handler = open_music_link},
    {.name = "openSpotify", .handler = open_spotify},
    {.name = "openMusicApp", .handler = open_music_app},
    {.name = "mediaNow", .handler = media_now},
    {.name = "mediaControl", .handler = media_control},
};

}  // namespace

std::span<const OpRow> community_ops() { return kRows; }

}  // namespace tolm::commands
