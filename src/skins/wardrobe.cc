/*
 * Changes and reads the skin and capes of the selected Microsoft account. Each operation first
 * obtains a token through require_microsoft_session, then builds one HTTPS client and uses it for
 * all its own requests. Changes go out through send_change, which adds the token; an upload checks
 * its arguments before asking for the session, and a cape change confirms ownership before
 * sending. The wardrobe is assembled from one profile answer plus a download for each texture, and
 * the first failure ends the whole operation.
 */
#include "skins/wardrobe.h"

#include <optional>
#include <string>
#include <utility>

#include "accounts/saved_sign_in.h"
#include "base/json_member.h"
#include "network/https_client.h"
#include "network/url.h"
#include "skins/avatar_cache.h"
#include "skins/player_skin.h"
#include "skins/skins.h"

namespace tolm::skins {
namespace {

using network::HttpsClient;
using nlohmann::json;

// Sends `request` to `url` with the bearer `token` and maps the answer, whose 2xx body is read
// and dropped. A request that cannot be sent fails with `send_failure`, one whose parts could not
// be prepared with kCouldNotPrepareUpload (nothing was sent then either).
Status send_change(const HttpsClient& client, std::string_view url, network::Request request, std::string_view token,
                   const char* send_failure) {
  const Result<network::Url> target = network::Url::parse(url);
  if (!target.ok()) return fail(send_failure);
  request.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  Result<network::Response> response = client.send(*target, request);
  if (!response.ok()) {
    return response.kind() == FailureKind::kUnsent ? response.failure() : fail(send_failure);
  }
  // An answer that arrived may still be a refusal; read_skin_response decides, and its failure
  // goes up as it stands, not as `send_failure`.
  TOLM_TRY(read_skin_response(*response));
  return ok_status();
}

// Whether the profile's `capes` is an array holding an element whose `id` is exactly `cape_id`.
bool owns_cape(const json& profile, std::string_view cape_id) {
  const json* capes = json_member(&profile, "capes");
  if (capes == nullptr || !capes->is_array()) return false;
  for (const json& cape : *capes) {
    // The type test must precede get_ref, which throws on a value that is not a string; such an id
    // just doesn't match.
    const json* id = json_member(&cape, "id");
    if (id != nullptr && id->is_string() && id->get_ref<const std::string&>() == cape_id) return true;
  }
  return false;
}

// One wardrobe entry from a profile's cape element. A missing texture address or a failed download
// is an error, while a missing id or alias only becomes null. A state that is absent or not text
// counts as not active.
Result<json> wardrobe_cape(const HttpsClient& client, const json& element) {
  const json* url = json_member(&element, "url");
  if (url == nullptr || !url->is_string()) return fail(kCapeHasNoTexture);
  TOLM_ASSIGN_OR_RETURN(std::string texture, download_texture(client, url->get_ref<const std::string&>(), true));
  const json* state = json_member(&element, "state");
  return json{{"active", state != nullptr && *state == "ACTIVE"},
              {"id", json_member_or_null(element, "id")},
              {"name", json_member_or_null(element, "alias")},
              {"texture", std::move(texture)}};
}

}  // namespace

// Copies the selected account while holding the state lock and refreshes its session after
// releasing it, so the lock is not held during the refresh. No selection and a selected id that
// matches no account both end in kChooseMicrosoftAccount.
Result<std::string> require_microsoft_session(const accounts::Accounts& accounts, model::Core& core,
                                              const json& build_config) {
  const std::optional<model::Account> selected =
      core.state.with([](const model::Data& data) -> std::optional<model::Account> {
        if (!data.selected_account) return std::nullopt;
        for (const model::Account& account : data.accounts) {
          if (account.id == *data.selected_account) return account;
        }
        return std::nullopt;
      });
  if (!selected) return fail(kChooseMicrosoftAccount);
  if (selected->kind != "microsoft") return fail(kOfflineProfilePreviewOnly);
  // A skin operation runs beside whatever job holds the runner: a cancel is that job's.
  return accounts::refresh_session(accounts, core, *selected, build_config, accounts::RefreshCancel::kIgnored);
}

Result<json> upload_skin(const Skins& skins, const accounts::Accounts& accounts, model::Core& core, const json& args,
                         const json& build_config) {
  const json* skin = json_member(&args, "skin");
  if (skin == nullptr || !skin->is_string()) return fail(kChooseSkin);
  TOLM_ASSIGN_OR_RETURN(const std::string sent, decode_png_data_url(skin->get_ref<const std::string&>()));
  // The upload carries this re-encoded PNG; `sent` holds the bytes the caller supplied and goes no
  // further. With the variant check below, it runs before the session is refreshed, so bad
  // arguments fail without that work.
  TOLM_ASSIGN_OR_RETURN(std::string png, validate_texture_png(sent, false));
  TOLM_ASSIGN_OR_RETURN(std::string variant, read_skin_variant(args));
  TOLM_ASSIGN_OR_RETURN(const std::string token, require_microsoft_session(accounts, core, build_config));

  network::Request request;
  request.method = network::Method::kPost;
  request.parts = {
      network::FormPart{.name = "variant", .data = std::move(variant), .file_name = "", .content_type = ""},
      network::FormPart{
          .name = "file", .data = std::move(png), .file_name = kUploadFileName, .content_type = kUploadFileType},
  };
  TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_skin_client(skins.skin_client));
  TOLM_TRY(send_change(client, kSkinUploadUrl, std::move(request), token, kSkinUploadFailed));
  return json(true);
}

Result<json> apply_cape(const Skins& skins, const accounts::Accounts& accounts, model::Core& core,
                        std::string_view cape_id, const json& build_config) {
  TOLM_ASSIGN_OR_RETURN(const std::string token, require_microsoft_session(accounts, core, build_config));
  TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_skin_client(skins.skin_client));
  network::Request request;
  // An empty id takes the cape off: a DELETE without a body, for which no profile is fetched. Any
  // other id must be among the profile's capes before the PUT is made.
  if (cape_id.empty()) {
    request.method = network::Method::kDelete;
  } else {
    TOLM_ASSIGN_OR_RETURN(const json profile, fetch_wardrobe_profile(client, token));
    if (!owns_cape(profile, cape_id)) return fail(kCapeNotOwned);
    request.method = network::Method::kPut;
    request.body = json{{"capeId", cape_id}}.dump();
    request.content_type = "application/json";
  }
  TOLM_TRY(send_change(client, kActiveCapeUrl, std::move(request), token, kCapeUpdateFailed));
  return json(true);
}

Result<json> load_wardrobe(const Skins& skins, const accounts::Accounts& accounts, model::Core& core,
                           const json& build_config) {
  TOLM_ASSIGN_OR_RETURN(const std::string token, require_microsoft_session(accounts, core, build_config));
  TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_skin_client(skins.skin_client));
  TOLM_ASSIGN_OR_RETURN(const json profile, fetch_wardrobe_profile(client, token));

  json capes = json::array();
  const json* listed = json_member(&profile, "capes");
  if (listed != nullptr && listed->is_array()) {
    for (const json& element : *listed) {
      // As any failed cape returns at once, the array's size equals the elements handled so far.
      // This bounds the downloads: elements past kMaxWardrobeCapes are dropped silently, even an
      // active one.
      if (capes.size() == kMaxWardrobeCapes) break;
      TOLM_ASSIGN_OR_RETURN(json cape, wardrobe_cape(client, element));
      capes.push_back(std::move(cape));
    }
  }
  json skin = nullptr;
  // Without an active skin the answer's `skin` stays null and skin_variant below is handed a null
  // pointer. An active skin lacking a text url fails the whole load, though the capes are already
  // downloaded.
  const json* worn = active_skin(profile);
  if (worn != nullptr) {
    const json* url = json_member(worn, "url");
    if (url == nullptr || !url->is_string()) return fail(kSkinHasNoTexture);
    TOLM_ASSIGN_OR_RETURN(skin, download_texture(client, url->get_ref<const std::string&>(), false));
  }
  return json{{"capes", std::move(capes)}, {"skin", std::move(skin)}, {"variant", skin_variant(worn)}};
}

}  // namespace tolm::skins
