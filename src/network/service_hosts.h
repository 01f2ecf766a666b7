// The hosts the shared client may reach, the service names its messages use, and the hosts of
// the skin and sign-in services, which have clients of their own. This is the one list of them
// in the program.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolm::network {

// Compared as whole, lower-case host names: no suffix, wildcard or trailing-dot match.
inline constexpr std::array<std::string_view, 25> kAllowedHosts = {
    // GitHub: the web host, the release-asset and the stored-object download hosts.
    "github.com",
    "release-assets.githubusercontent.com",
    "objects.githubusercontent.com",
    // Mojang and Minecraft: launcher, launcher metadata, launcher content (news, patch notes),
    // version manifest and metadata, game files, libraries, game assets.
    "launcher.mojang.com",
    "launchermeta.mojang.com",
    "launchercontent.mojang.com",
    "piston-meta.mojang.com",
    "piston-data.mojang.com",
    "libraries.minecraft.net",
    "resources.download.minecraft.net",
    // Fabric and Quilt: metadata service, Maven repository.
    "meta.fabricmc.net",
    "maven.fabricmc.net",
    "meta.quiltmc.org",
    "maven.quiltmc.org",
    // Forge: Maven repository, file host.
    "maven.minecraftforge.net",
    "files.minecraftforge.net",
    // CurseForge: API, two file CDN hosts.
    "api.curseforge.com",
    "edge.forgecdn.net",
    "mediafilez.forgecdn.net",
    // NeoForge: Maven repository.
    "maven.neoforged.net",
    // Modrinth: API, file CDN.
    "api.modrinth.com",
    "cdn.modrinth.com",
    // Adoptium: API.
    "api.adoptium.net",
    // Maven Central: its two public hosts.
    "repo.maven.apache.org",
    "repo1.maven.org",
};

// The content providers' hosts, by role: the two APIs, the file CDNs every content download
// must come from, the Modrinth web site and CurseForge's developer console. Each is also on
// kAllowedHosts where the shared client requests it.
inline constexpr std::string_view kModrinthApiHost = "api.modrinth.com";
inline constexpr std::string_view kModrinthCdnHost = "cdn.modrinth.com";
inline constexpr std::string_view kModrinthSiteHost = "modrinth.com";
inline constexpr std::string_view kCurseforgeApiHost = "api.curseforge.com";
inline constexpr std::array<std::string_view, 2> kCurseforgeCdnHosts = {"edge.forgecdn.net", "mediafilez.forgecdn.net"};
inline constexpr std::string_view kCurseforgeConsoleHost = "console.curseforge.com";

// The hosts of the skin and profile services, reached only by the skin client, which checks
// every address itself: the official texture host, the player-name lookup, the session profile
// service and the Minecraft services API. The allow-list never reads them.
inline constexpr std::string_view kTextureHost = "textures.minecraft.net";
inline constexpr std::string_view kMojangApiHost = "api.mojang.com";
inline constexpr std::string_view kSessionHost = "sessionserver.mojang.com";
inline constexpr std::string_view kMinecraftServicesHost = "api.minecraftservices.com";
inline constexpr std::array<std::string_view, 4> kSkinServiceHosts = {kTextureHost, kMojangApiHost, kSessionHost,
                                                                      kMinecraftServicesHost};

// The hosts of the Microsoft sign-in and the Xbox Live and Minecraft services chain, reached
// only by the sign-in client, which never follows a redirect: Microsoft's identity platform for
// personal accounts, the Xbox Live user authentication, Xbox Live's XSTS authorization and the
// Minecraft services API (kMinecraftServicesHost). The allow-list never reads them.
inline constexpr std::string_view kMicrosoftLoginHost = "login.microsoftonline.com";
inline constexpr std::string_view kXboxUserAuthHost = "user.auth.xboxlive.com";
inline constexpr std::string_view kXstsHost = "xsts.auth.xboxlive.com";
inline constexpr std::array<std::string_view, 3> kSignInServiceHosts = {kMicrosoftLoginHost, kXboxUserAuthHost,
                                                                        kXstsHost};
// The relying parties the Xbox Live tokens are asked for: Xbox Live itself, then the Minecraft
// services.
inline constexpr std::string_view kXboxRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kMinecraftRelyingParty = "rp://api.minecraftservices.com/";
// The web sites that sign-in messages send the player to.
inline constexpr std::string_view kXboxSite = "xbox.com";
inline constexpr std::string_view kMicrosoftFamilySite = "account.microsoft.com/family";
inline constexpr std::string_view kMinecraftSite = "minecraft.net";

// The image hosts of the music services whose pictures the page may show (its content security
// policy) and the media session may fetch as cover art: YouTube's thumbnails, four Spotify image
// hosts and SoundCloud's artwork. The shared client's allow-list never reads them.
inline constexpr std::array<std::string_view, 6> kMusicThumbnailHosts = {
    "i.ytimg.com",   "i.scdn.co", "mosaic.scdn.co", "image-cdn-ak.spotifycdn.com", "image-cdn-fa.spotifycdn.com",
    "i1.sndcdn.com",
};

struct ServiceDomain {
  std::string_view domain;
  std::string_view name;
};

// A host belongs to a domain when it is the domain or ends with "." and the domain.
inline constexpr std::array<ServiceDomain, 9> kServiceDomains = {{
    {"modrinth.com", "Modrinth"},
    {"curseforge.com", "CurseForge"},
    {"mojang.com", "Mojang"},
    {"minecraft.net", "Mojang"},
    {"fabricmc.net", "Fabric"},
    {"quiltmc.org", "Quilt"},
    {"adoptium.net", "Adoptium"},
    {"github.com", "GitHub"},
    {"githubusercontent.com", "GitHub"},
}};

inline constexpr std::string_view kOtherService = "The service";

// The service name for messages about a request to `host` (lower case): the name of the domain
// it belongs to, else "The service".
std::string service_name_for_host(std::string_view host);

}  // namespace tolm::network
