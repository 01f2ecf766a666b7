// Music links resolved through oEmbed, opened through the shell, and the system's media session
// (MPRIS). Every call blocks and answers one JSON value or one failure text that the dispatcher
// passes on unchanged. Any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"
#include "model/core.h"
#include "network/shared_client.h"

namespace tolm::musiclinks {

// What music links work with: the shared HTTPS client of the oEmbed lookups. Built once by the
// program; everything referred to outlives it.
struct MusicLinks {
  network::SharedClient& http;
};

// The music link record of a link.
Result<nlohmann::json> resolve_music_link(const MusicLinks& music, std::string_view link);

// Opens a supported music link through Core's shell, in the app or else the browser. Fails with
// "TOLM only opens links from YouTube, YouTube Music, Spotify and Apple Music." or "Couldn't open
// your browser." among others.
Result<nlohmann::json> open_music_link(const MusicLinks& music, model::Core& core, std::string_view link);

// The current media session; `prefer` names the preferred app and may be empty.
Result<nlohmann::json> read_media_session(const MusicLinks& music, std::string_view prefer);

// Sends a media action. Fails with "Unknown media action." or "Nothing is playing. Open Spotify
// (or any music app) and start a song." among others.
Result<nlohmann::json> control_media_session(const MusicLinks& music, std::string_view prefer, std::string_view action);

}  // namespace tolm::musiclinks
