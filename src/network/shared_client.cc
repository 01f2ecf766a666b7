#include "network/shared_client.h"

#include <utility>

#include "base/version.h"
#include "network/allow_list.h"

namespace tolm::network {

std::string user_agent() { return std::string("TOLM/") + kProgramVersion + " (Minecraft Java launcher)"; }

ClientOptions shared_client_options(const Timeouts& timeouts) {
  ClientOptions options;
  options.user_agent = user_agent();
  options.connect_timeout = timeouts.connect;
  options.request_timeout = timeouts.request;
  options.redirect_policy = check_redirect;
  return options;
}

SharedClient::SharedClient(const platform::Sleeper& sleeper, Timeouts timeouts)
    : SharedClient(sleeper, shared_client_options(timeouts)) {}

SharedClient::SharedClient(const platform::Sleeper& sleeper, ClientOptions options)
    : sleeper_(sleeper), options_(std::move(options)) {}

Result<HttpsClient> build_https_client(SharedClient& shared) {
  std::lock_guard lock(shared.mutex_);
  if (!shared.client_) {
    TOLM_ASSIGN_OR_RETURN(HttpsClient client, HttpsClient::build(shared.options_));
    shared.client_ = std::move(client);
  }
  return *shared.client_;
}

}  // namespace tolm::network
