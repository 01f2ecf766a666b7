// The official appearance of the selected Microsoft account on the Minecraft services: uploading
// a skin, showing or hiding one of the account's own capes, and reading its capes and worn skin
// for the page. Each operation first turns the account's saved sign-in into a fresh access token
// (require_microsoft_session), so an offline profile or a missing selection stops it before any
// request; then it works over one skin client of its own. Nothing local changes but what the
// session refresh updates. Every call blocks the calling thread; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "accounts/accounts_service.h"
#include "base/result.h"
#include "model/core.h"

namespace tolm::skins {

struct Skins;

inline constexpr const char* kChooseMicrosoftAccount = "Choose a Microsoft account first.";
inline constexpr const char* kOfflineProfilePreviewOnly =
    "OFFLINE PROFILE: skins and capes are preview-only. Sign in with Microsoft to change your official appearance.";
inline constexpr const char* kSkinUploadFailed = "Skin upload failed. Check your connection.";
inline constexpr const char* kCapeNotOwned = "This cape is not owned by your selected account.";
inline constexpr const char* kCapeUpdateFailed = "Cape update failed. Check your connection.";
inline constexpr const char* kCapeHasNoTexture = "Cape has no texture.";

// The most capes skinWardrobe answers, the first ones in the profile's order.
inline constexpr std::size_t kMaxWardrobeCapes = 100;

// The Minecraft services resources of the official appearance.
inline constexpr std::string_view kSkinUploadUrl = "https://api.minecraftservices.com/minecraft/profile/skins";
inline constexpr std::string_view kActiveCapeUrl = "https://api.minecraftservices.com/minecraft/profile/capes/active";

// The file name and type the uploaded skin's part carries.
inline constexpr const char* kUploadFileName = "tolm-skin.png";
inline constexpr const char* kUploadFileType = "image/png";

// A fresh access token for the selected account: the account whose `id` is the library's
// `selectedAccount`, copied under the state lock, must be of kind "microsoft"; then
// accounts::refresh_session with `build_config`, which also brings the account up to date and
// saves state.json. The refresh leaves the operation record and the cancel flag alone: these
// operations hold no runner and may run beside a job, whose record and cancel they are. Fails
// with kChooseMicrosoftAccount (no selection, or no account of that id),
// kOfflineProfilePreviewOnly (any other kind), or refresh_session's messages. Nothing is sent
// before the kind is checked.
Result<std::string> require_microsoft_session(const accounts::Accounts& accounts, model::Core& core,
                                              const nlohmann::json& build_config);

// skinApply: checks `skin` of `args` (kChooseSkin when not text; decode_png_data_url's and
// validate_texture_png's messages as a skin) and its `variant` (read_skin_variant) before the
// account, then POSTs multipart/form-data to kSkinUploadUrl with the bearer token: the text part
// "variant", then the part "file" (kUploadFileName, kUploadFileType) holding the re-encoded PNG,
// never the bytes that came in. A 2xx body is read and dropped; answers true. Fails with
// require_microsoft_session's messages, "Could not prepare upload.", build_skin_client's,
// kSkinUploadFailed when it cannot be sent, or read_skin_response's.
Result<nlohmann::json> upload_skin(const Skins& skins, const accounts::Accounts& accounts, model::Core& core,
                                   const nlohmann::json& args, const nlohmann::json& build_config);

// capeApply: the empty id hides the shown cape (DELETE of kActiveCapeUrl, the profile not read);
// any other id must be the exact `id` text (letter case counts, `state` does not) of an element
// of the profile's `capes` array, else kCapeNotOwned and nothing is changed; it is then PUT to
// kActiveCapeUrl as {"capeId":"<id>"}, compact, application/json. Answers true. Fails with
// require_microsoft_session's messages, build_skin_client's, fetch_wardrobe_profile's,
// kCapeNotOwned, kCapeUpdateFailed when the change cannot be sent, or read_skin_response's.
Result<nlohmann::json> apply_cape(const Skins& skins, const accounts::Accounts& accounts, model::Core& core,
                                  std::string_view cape_id, const nlohmann::json& build_config);

// skinWardrobe: {capes, skin, variant}. `capes`: the first kMaxWardrobeCapes elements of the
// profile's `capes` array in order, each {active (`state` exactly "ACTIVE"), id and name (the
// element's `id` and `alias` as they stand, null when absent), texture (download_texture as a
// cape)}; `skin`: download_texture of the first ACTIVE skin as a skin, or null; `variant`:
// skin_variant of that skin. Every request goes over one skin client. Fails, at the first
// failure and fetching nothing after it, with require_microsoft_session's messages,
// build_skin_client's, fetch_wardrobe_profile's, kCapeHasNoTexture for a cape without a text
// `url`, kSkinHasNoTexture for the active skin without one, or download_texture's.
Result<nlohmann::json> load_wardrobe(const Skins& skins, const accounts::Accounts& accounts, model::Core& core,
                                     const nlohmann::json& build_config);

}  // namespace tolm::skins
