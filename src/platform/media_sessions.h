// The media players that other programs publish on the desktop (MPRIS 2 on the session bus on
// Linux), as the music view reads and drives them: the players in a fixed order, the state of
// one, and its transport commands. The program's implementation asks the session bus afresh at
// every call, over a connection of its own; tests run it against a private bus.
//
// Every call blocks, each request to the bus or a player waiting at most 2 s. Any thread may call
// any member at any time; nothing is kept between calls.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace tolm::platform {

// One published player.
struct MediaPlayer {
  std::string name;  // its bus name, "org.mpris.MediaPlayer2." and a suffix
  // The player's desktop entry (case kept), else the name's suffix up to any ".instance".
  std::string app;
  // The program's own page published it: `app` holds "tolm" (in any case), or the name's owner
  // is this process or one of its descendants (the web view's processes).
  bool own = false;
  std::string status;  // "Playing", "Paused", "Stopped" as the player says; "" when unreadable
};

// What one player shows now. Texts it does not publish are "".
struct MediaPlayerState {
  std::string status;
  std::string title;
  std::string artist;  // every artist, joined with ", "
  std::string album;
  std::string art_url;  // the player's own text, unchecked: any program may publish any text
  // Whether the player accepts each command; true where it does not say.
  bool can_next = true;
  bool can_previous = true;
  bool can_play_pause = true;
};

enum class MediaCommand { kNext, kPrevious, kPlayPause };

class MediaSessions {
 public:
  virtual ~MediaSessions() = default;

  // Every player on the bus, sorted by bus name. Fails with the platform text
  // kMediaControlsUnavailable when there is no session bus to reach, and with the bus's own
  // message when it cannot list its names. A player whose properties cannot be read is listed
  // with its name's suffix and an empty status.
  virtual Result<std::vector<MediaPlayer>> players() const = 0;

  // The state of the player named `name`. Fails with the bus's or the player's message (a player
  // that does not answer within 2 s included).
  virtual Result<MediaPlayerState> state(const std::string& name) const = 0;

  // Sends `command` to the player named `name`; the same failures as state().
  virtual Status send(const std::string& name, MediaCommand command) const = 0;
};

}  // namespace tolm::platform
