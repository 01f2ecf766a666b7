// What the content calls need of the world: the shared HTTPS client, the credential store that
// holds the user's CurseForge key, and the build configuration, parsed anew at each read. The
// dispatcher builds one per request from its context; tests point the members at fakes. The
// referenced objects must outlive every call that is given them.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "network/shared_client.h"
#include "platform/credential_store.h"

namespace tolm::content {

struct ContentServices {
  network::SharedClient& http;
  platform::CredentialStore& credentials;
  std::function<nlohmann::json()> build_config;
};

}  // namespace tolm::content
