// The one HTTPS client of the program's metadata requests and downloads, and what its calls need
// besides: the sleeper that their retry waits use. Start-up makes one SharedClient and hands it to
// whoever fetches; tests make their own with short time-outs and a recording sleeper. A service
// with limits and redirect rules of its own (the music links) gets a SharedClient of its own
// settings in the same way.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "network/https_client.h"
#include "platform/sleeper.h"

namespace tolm::network {

// "TOLM/<kProgramVersion> (Minecraft Java launcher)".
std::string user_agent();

struct Timeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds request{180'000};  // the response wait, and each read of a body
};

// The settings of the shared client: the user agent, the time-outs and check_redirect.
ClientOptions shared_client_options(const Timeouts& timeouts);

class SharedClient {
 public:
  // `sleeper` must outlive this object.
  explicit SharedClient(const platform::Sleeper& sleeper, Timeouts timeouts = {});
  // A client built with `options` in place of shared_client_options.
  SharedClient(const platform::Sleeper& sleeper, ClientOptions options);
  SharedClient(const SharedClient&) = delete;
  SharedClient& operator=(const SharedClient&) = delete;

  const platform::Sleeper& sleeper() const { return sleeper_; }

 private:
  friend Result<HttpsClient> build_https_client(SharedClient& shared);
  const platform::Sleeper& sleeper_;
  const ClientOptions options_;
  std::mutex mutex_;
  std::optional<HttpsClient> client_;  // filled by the first successful build, then kept
};

// The shared client: the stored one, or a new one built with its options and stored.
// A failed build ("Could not initialize HTTPS.") leaves the slot empty, so the next call tries
// again. Any thread.
Result<HttpsClient> build_https_client(SharedClient& shared);

}  // namespace tolm::network
