#include "support/skin_hosts.h"

#include <cstdint>
#include <utility>

namespace tolm::testing {

std::string texture_id(int seed) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 56; ++i) id += kHex[(i * 7 + seed * 3 + 5) % 16];
  // The pattern repeats every 16 seeds; the seed itself at the end keeps every id its own.
  for (int shift = 28; shift >= 0; shift -= 4) id += kHex[(static_cast<unsigned>(seed) >> shift) & 0xF];
  return id;
}

std::string texture_path(std::string_view id) { return "/texture/" + std::string(id); }
std::string texture_url(std::string_view id) { return "https://" + std::string(kTextureHost) + texture_path(id); }

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

nlohmann::json session_profile(std::string_view id, std::string_view name, const nlohmann::json& textures) {
  return {{"id", id}, {"name", name}, {"properties", {{{"name", "textures"}, {"value", base64(textures.dump())}}}}};
}

nlohmann::json skin_textures(std::string_view url, bool slim) {
  nlohmann::json skin = {{"url", url}};
  if (slim) skin["metadata"] = {{"model", "slim"}};
  return {{"timestamp", 1700000000000}, {"textures", {{"SKIN", skin}}}};
}

void serve_name_lookup(FakeServices& services, std::string_view name, const nlohmann::json& answer) {
  services.on(kNameHost, "/users/profiles/minecraft/" + std::string(name), {Reply::text(200, answer.dump())});
}

void serve_session_profile(FakeServices& services, std::string_view id, const nlohmann::json& profile) {
  services.on(kSessionHost, "/session/minecraft/profile/" + std::string(id), {Reply::text(200, profile.dump())});
}

void serve_texture(FakeServices& services, std::string_view id, std::string png) {
  Reply reply = Reply::text(200, std::move(png));
  reply.headers.emplace_back("Content-Type", "image/png");
  services.on(kTextureHost, texture_path(id), {std::move(reply)});
}

}  // namespace tolm::testing
