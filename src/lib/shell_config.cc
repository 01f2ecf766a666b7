#include "lib/shell_config.h"

namespace tolm::lib {

std::string content_security_policy() {
  const std::string textures = "https://textures.minecraft.net";
  // Images beside the skin textures: Modrinth's CDN, CurseForge's media CDN, the official news
  // images, YouTube thumbnails, four Spotify image hosts and SoundCloud artwork. The page's calls
  // go through the script message bridge, which no policy governs, so connect-src names no local
  // IPC endpoint.
  return "default-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: data: blob: " +
         textures +
         " https://cdn.modrinth.com https://media.forgecdn.net https://launchercontent.mojang.com"
         " https://i.ytimg.com https://i.scdn.co https://mosaic.scdn.co https://image-cdn-ak.spotifycdn.com"
         " https://image-cdn-fa.spotifycdn.com https://i1.sndcdn.com; "
         "media-src 'self' blob:; "
         "font-src 'self'; "
         "frame-src https://www.youtube-nocookie.com; "
         "connect-src 'self' ipc: " +
         textures + " data: blob:";
}

}  // namespace tolm::lib
