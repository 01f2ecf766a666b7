// The loopback listener over POSIX sockets: a non-blocking IPv4 TCP socket bound to 127.0.0.1,
// accept4 for connections, which stay blocking with SO_RCVTIMEO and SO_SNDTIMEO as time-outs.
#pragma once

#include "platform/loopback.h"

namespace tolm::platform {

class SocketLoopback final : public Loopback {
 public:
  ListenResult listen(uint16_t port) const override;
};

}  // namespace tolm::platform
