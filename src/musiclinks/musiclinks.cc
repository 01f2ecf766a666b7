#include "musiclinks/musiclinks.h"

#include "base/not_built.h"

namespace tolm::musiclinks {

Result<nlohmann::json> resolve_music_link(const MusicLinks&, std::string_view) { return not_built(); }
Result<nlohmann::json> open_music_link(const MusicLinks&, model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> read_media_session(const MusicLinks&, std::string_view) { return not_built(); }
Result<nlohmann::json> control_media_session(const MusicLinks&, std::string_view, std::string_view) {
  return not_built();
}

}  // namespace tolm::musiclinks
