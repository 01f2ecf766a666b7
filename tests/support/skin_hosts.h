// Scripted fakes of the skin services on a FakeServices: the player-name lookup, the session
// profile service whose "textures" property a test builds from JSON, and the official texture
// host serving PNG files made with png_writer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/fake_services.h"

namespace tolm::testing {

inline constexpr const char* kTextureHost = "textures.minecraft.net";
inline constexpr const char* kNameHost = "api.mojang.com";
inline constexpr const char* kSessionHost = "sessionserver.mojang.com";
inline constexpr const char* kServicesHost = "api.minecraftservices.com";

// A texture identifier of 64 hexadecimal digits, different for each `seed`.
std::string texture_id(int seed = 0);
// "/texture/<id>" and "https://textures.minecraft.net/texture/<id>".
std::string texture_path(std::string_view id);
std::string texture_url(std::string_view id);

// The standard, padded Base64 of `bytes`.
std::string base64(std::string_view bytes);

// A session profile answer {id, name, properties: [{name "textures", value}]}, the value being
// the Base64 of `textures` as compact JSON.
nlohmann::json session_profile(std::string_view id, std::string_view name, const nlohmann::json& textures);

// The textures JSON of a profile whose skin is at `url`, with metadata {model: "slim"} when
// `slim`.
nlohmann::json skin_textures(std::string_view url, bool slim = false);

// Routes: the name lookup of `name` answering `answer` with 200, the session profile of `id`
// answering `profile`, and the texture `id` answering the PNG bytes.
void serve_name_lookup(FakeServices& services, std::string_view name, const nlohmann::json& answer);
void serve_session_profile(FakeServices& services, std::string_view id, const nlohmann::json& profile);
void serve_texture(FakeServices& services, std::string_view id, std::string png);

}  // namespace tolm::testing
