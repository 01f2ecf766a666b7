// The desktop's media session as the music view shows it: which player to show, what it plays,
// and its transport commands.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/platform_texts.h"
#include "base/utf8.h"
#include "musiclinks/musiclinks.h"

namespace tolm::musiclinks {
namespace {
using nlohmann::json;
using platform::MediaPlayer;

constexpr std::string_view kAnyPlayer = "any";

struct SourceRow {
  std::initializer_list<std::string_view> marks;
  std::string_view name;
};

// Tested in order; the first row with a mark that the lower-cased app holds names the source.
const std::array<SourceRow, 10> kSources = {{
    {{"spotify"}, "Spotify"},
    {{"music.youtube", "youtubemusic", "youtube music"}, "YouTube Music"},
    {{"applemusic", "itunes"}, "Apple Music"},
    {{"msedge"}, "Microsoft Edge"},
    {{"chrome"}, "Google Chrome"},
    {{"firefox"}, "Firefox"},
    {{"brave"}, "Brave"},
    {{"opera"}, "Opera"},
    {{"zunemusic", "media"}, "Media Player"},
    {{"vlc"}, "VLC"},
}};
constexpr std::string_view kOtherSource = "Music app";

bool app_holds(const MediaPlayer& player, std::string_view lower_text) {
  return ascii_lower(player.app).find(lower_text) != std::string::npos;
}

std::optional<MediaPlayer> first_where(const std::vector<MediaPlayer>& players, auto wanted) {
  const auto found = std::find_if(players.begin(), players.end(), wanted);
  if (found == players.end()) return std::nullopt;
  return *found;
}

// The player the desktop would call current: the first playing, else the first paused, else the
// first of all. A player that did not answer is never current: it would stand for the desktop's
// media with nothing to show and no command it takes.
std::optional<MediaPlayer> desktop_current(const std::vector<MediaPlayer>& players) {
  for (const char* status : {"Playing", "Paused"}) {
    if (auto found = first_where(players, [&](const MediaPlayer& p) { return p.state.status == status; })) {
      return found;
    }
  }
  return first_where(players, [](const MediaPlayer& p) { return !p.unreadable; });
}

// Among other programs' players only: the program's own page playing beside a paused desktop
// player must leave that player to be resumed.
std::optional<MediaPlayer> pick_any(std::vector<MediaPlayer> players) {
  std::erase_if(players, [](const MediaPlayer& p) { return p.own; });
  if (auto playing = first_where(players, [](const MediaPlayer& p) { return p.state.status == "Playing"; })) {
    return playing;
  }
  if (auto spotify = first_where(players, [](const MediaPlayer& p) { return app_holds(p, "spotify"); })) {
    return spotify;
  }
  return desktop_current(players);
}

// A text the player published, as much of it as the page is sent.
std::string shown_text(std::string_view text) { return std::string(first_scalars(text, kShownTextLimit)); }

std::string joined_artists(const std::vector<std::string>& artists) {
  std::string joined;
  for (const std::string& artist : artists) {
    if (!joined.empty()) joined += ", ";
    joined += first_scalars(artist, kShownTextLimit);
  }
  return shown_text(joined);
}

Result<platform::MediaCommand> command_of(std::string_view action) {
  if (action == "next") return platform::MediaCommand::kNext;
  if (action == "toggle") return platform::MediaCommand::kPlayPause;
  if (action == "previous") return platform::MediaCommand::kPrevious;
  return fail(kUnknownMediaAction);
}

bool accepts(const platform::MediaPlayerState& state, platform::MediaCommand command) {
  switch (command) {
    case platform::MediaCommand::kNext:
      return state.can_next;
    case platform::MediaCommand::kPrevious:
      return state.can_previous;
    case platform::MediaCommand::kPlayPause:
      return state.can_play_pause;
  }
  return false;
}

}  // namespace

Result<std::optional<MediaPlayer>> current_media_session(const MusicLinks& music, std::string_view prefer) {
  TOLM_ASSIGN_OR_RETURN(std::vector<MediaPlayer> players, music.media.players());
  if (prefer == kAnyPlayer) return pick_any(std::move(players));
  if (prefer.empty()) return desktop_current(players);
  const std::string wanted = ascii_lower(prefer);
  return first_where(players, [&](const MediaPlayer& p) { return app_holds(p, wanted); });
}

std::string source_name(std::string_view app) {
  const std::string lower = ascii_lower(app);
  for (const SourceRow& row : kSources) {
    for (const std::string_view mark : row.marks) {
      if (lower.find(mark) != std::string::npos) return std::string(row.name);
    }
  }
  return std::string(kOtherSource);
}

Result<json> read_media_session(const MusicLinks& music, std::string_view prefer) {
  TOLM_ASSIGN_OR_RETURN(const std::optional<MediaPlayer> player, current_media_session(music, prefer));
  if (!player) return json{{"active", false}};
  if (player->unreadable) return *player->unreadable;
  const platform::MediaPlayerState& state = player->state;
  return json{{"active", true},
              {"album", shown_text(state.album)},
              {"app", shown_text(player->app)},
              {"art", read_cover_art(music, state.art_url)},
              {"artist", joined_artists(state.artists)},
              {"playing", state.status == "Playing"},
              {"source", source_name(player->app)},
              {"spotify", ascii_lower(player->app).find("spotify") != std::string::npos},
              {"title", shown_text(state.title)}};
}

Result<json> control_media_session(const MusicLinks& music, std::string_view prefer, std::string_view action) {
  TOLM_ASSIGN_OR_RETURN(const std::optional<MediaPlayer> player, current_media_session(music, prefer));
  if (!player) return fail(kNothingPlaying);
  TOLM_ASSIGN_OR_RETURN(const platform::MediaCommand command, command_of(action));
  // A player that did not answer or quit since it was picked is no failure of its own to show.
  const auto unavailable = [] { return fail(platform_texts::text(platform_texts::kMediaControlsUnavailable)); };
  if (player->unreadable) return unavailable();
  if (!accepts(player->state, command)) return json{{"ok", false}};
  const Status sent = music.media.send(player->name, command);
  if (!sent.ok() && sent.kind() == FailureKind::kMissing) return unavailable();
  TOLM_TRY(sent);
  return json{{"ok", true}};
}

}  // namespace tolm::musiclinks
