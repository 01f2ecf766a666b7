// MediaSessions over MPRIS 2: the players are the "org.mpris.MediaPlayer2.*" names on the
// session bus, read and driven through GDBus over a connection of each call's own, so the
// program's other uses of the bus never wait on a slow player, and a bus that goes away ends
// nothing but the call.
#pragma once

#include <string>
#include <vector>

#include "platform/media_sessions.h"

namespace tolm::platform {

class MprisSessions final : public MediaSessions {
 public:
  Result<std::vector<MediaPlayer>> players() const override;
  Result<MediaPlayerState> state(const std::string& name) const override;
  Status send(const std::string& name, MediaCommand command) const override;
};

}  // namespace tolm::platform
