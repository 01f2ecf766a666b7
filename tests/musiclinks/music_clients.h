// The HTTPS clients a test hands to the music links: the program's settings unless the test gives
// others (a shorter limit, where it waits for one to pass).
#pragma once

#include "musiclinks/musiclinks.h"
#include "network/shared_client.h"
#include "platform/sleeper.h"

namespace tolm::testing {

struct MusicClients {
  explicit MusicClients(network::ClientOptions link_options = musiclinks::link_client_options(),
                        network::ClientOptions art_options = musiclinks::cover_art_client_options())
      : links(sleeper, std::move(link_options)), art(sleeper, std::move(art_options)) {}

  const platform::ThreadSleeper sleeper;
  network::SharedClient links;
  network::SharedClient art;
};

}  // namespace tolm::testing
