#include "lib/shell_config.h"

#include "network/service_hosts.h"

namespace tolm::lib {

std::string content_security_policy() {
  const std::string textures = "https://textures.minecraft.net";
  std::string music_images;
  for (const std::string_view host : network::kMusicThumbnailHosts) music_images += " https://" + std::string(host);
  // Images beside the skin textures: Modrinth's CDN, CurseForge's media CDN, the official news
  // images and the music services' thumbnail hosts (shared with the cover art). The page's calls
  // go through the script message bridge, which no policy governs, so connect-src names no local
  // IPC endpoint.
  return "default-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: data: blob: " +
         textures + " https://cdn.modrinth.com https://media.forgecdn.net https://launchercontent.mojang.com" +
         music_images +
         "; "
         "media-src 'self' blob:; "
         "font-src 'self'; "
         "frame-src https://www.youtube-nocookie.com; "
         "connect-src 'self' ipc: " +
         textures + " data: blob:";
}

}  // namespace tolm::lib
