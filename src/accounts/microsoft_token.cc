#include "accounts/microsoft_token.h"

#include "accounts/services_chain.h"
#include "network/service_hosts.h"
#include "network/url.h"

namespace tolm::accounts {

std::string form_encode_fields(const FormFields& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text += '&';
    text +=
        network::form_encode(name, network::is_unreserved) + "=" + network::form_encode(value, network::is_unreserved);
  }
  return text;
}

Result<AuthAnswer> post_token_request(const network::HttpsClient& client, const FormFields& fields) {
  return send_auth_request(client, network::kMicrosoftLoginHost, kTokenPath, {}, form_encode_fields(fields),
                           "application/x-www-form-urlencoded");
}

}  // namespace tolm::accounts
