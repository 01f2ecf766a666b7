// The cover art of the media session. Its address comes from whichever program published the
// player, so each source is read under a cap and never waited on: a file only when it is a
// regular one, a data URL decoded no further than the cap, and an https picture only from the
// music services' image hosts, through the art client, which follows no redirect.
#include <algorithm>
#include <array>
#include <chrono>

#include "base/base64.h"
#include "base/percent_decoding.h"
#include "musiclinks/musiclinks.h"
#include "network/allow_list.h"
#include "network/service_hosts.h"
#include "network/shared_client.h"
#include "platform/posix_file.h"

namespace tolm::musiclinks {
namespace {
using nlohmann::json;

constexpr std::array<unsigned char, 4> kPngSignature = {0x89, 0x50, 0x4E, 0x47};
// What a file must begin with to be read as a picture: PNG's whole signature, or JPEG's start of
// image and the marker after it.
constexpr std::string_view kPngFileSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJpegFileSignature = "\xFF\xD8\xFF";
constexpr std::chrono::seconds kArtRequestLimit{3};

// The data URL of the first kCoverArtLimit bytes, typed by the PNG signature; null for none.
json art_data_url(std::string bytes) {
  if (bytes.empty()) return nullptr;
  if (bytes.size() > kCoverArtLimit) bytes.resize(kCoverArtLimit);
  const bool png = bytes.size() >= kPngSignature.size() &&
                   std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin(),
                              [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
  return "data:" + std::string(png ? "image/png" : "image/jpeg") + ";base64," + encode_base64(bytes);
}

// "file://" with an empty or "localhost" authority and an absolute path. The address is any
// program's text, so only a picture is read: any other file the user can read (a key, the
// environment under /proc) never reaches the page.
json file_art(std::string_view address) {
  std::string_view rest = address.substr(7);
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  if (!rest.starts_with("/")) return nullptr;
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::optional<std::string> path = strict_percent_decode(rest);
  if (!path || path->find('\0') != std::string::npos) return nullptr;
  Result<std::string> bytes = platform::read_regular_file_head(*path, kCoverArtLimit);
  if (!bytes.ok() || !(bytes->starts_with(kPngFileSignature) || bytes->starts_with(kJpegFileSignature))) return nullptr;
  return art_data_url(std::move(*bytes));
}

// "data:[type][;base64],payload", decoded only as far as the cap needs.
json inline_art(std::string_view address) {
  const size_t comma = address.find(',');
  if (comma == std::string_view::npos) return nullptr;
  const std::string_view header = address.substr(5, comma - 5);
  const std::string_view payload = address.substr(comma + 1);
  if (!header.ends_with(";base64")) {
    std::optional<std::string> bytes = strict_percent_decode(payload, kCoverArtLimit);
    return bytes ? art_data_url(std::move(*bytes)) : json(nullptr);
  }
  // Whole groups of four characters covering the cap; a cut text loses its padding, not its bytes.
  const size_t wanted = (kCoverArtLimit + 2) / 3 * 4;
  std::optional<std::string> bytes = decode_base64(payload.substr(0, std::min(payload.size(), wanted)));
  return bytes ? art_data_url(std::move(*bytes)) : json(nullptr);
}

json fetch_web_art(const MusicLinks& music, const network::Url& address) {
  const Result<network::HttpsClient> client = network::build_https_client(music.art_client);
  if (!client.ok()) return nullptr;
  Result<network::Response> response = client->send(address, network::Request{});
  if (!response.ok() || response->status() < 200 || response->status() > 299) return nullptr;
  return art_data_url(read_body_prefix(*response, kCoverArtLimit));
}

json web_art(const MusicLinks& music, std::string_view text) {
  const Result<network::Url> address = network::Url::parse(text);
  if (!address.ok() || !network::is_plain_https_on(*address, network::kMusicThumbnailHosts)) return nullptr;
  if (std::optional<json> kept = music.art->find(address->text())) return std::move(*kept);
  json art = fetch_web_art(music, *address);
  music.art->store(address->text(), art);
  return art;
}

}  // namespace

std::optional<json> CoverArtCache::find(const std::string& address) const {
  std::lock_guard lock(mutex_);
  if (address_.empty() || address_ != address) return std::nullopt;
  return art_;
}

void CoverArtCache::store(const std::string& address, json art) {
  std::lock_guard lock(mutex_);
  address_ = address;
  art_ = std::move(art);
}

network::ClientOptions cover_art_client_options() {
  network::ClientOptions options;
  options.user_agent = network::user_agent();
  options.connect_timeout = kArtRequestLimit;
  options.request_timeout = kArtRequestLimit;
  options.total_timeout = kArtRequestLimit;
  return options;
}

json read_cover_art(const MusicLinks& music, std::string_view address) {
  if (address.starts_with("file://")) return file_art(address);
  if (address.starts_with("data:")) return inline_art(address);
  if (address.starts_with("https://")) return web_art(music, address);
  return nullptr;
}

}  // namespace tolm::musiclinks
