// The ops that act on the desktop rather than the library: the cancel request, the restart, the
// tray, the launcher window, and links, folders and music apps opened in the system's handlers.
// Core.shell stands for the desktop; without it these answer kDesktopRequired or
// kNoDesktopWindow, except setTheme, which has nothing to do then.
#include <filesystem>
#include <optional>
#include <string>

#include "accounts/build_configuration.h"
#include "commands/arguments.h"
#include "commands/inline_groups.h"
#include "commands/links.h"
#include "commands/messages.h"
#include "commands/replies.h"
#include "model/library.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFinishBeforeRestart = "Finish operations and stop games before restarting.";
constexpr const char* kWindowUnavailable = "Launcher window unavailable";
constexpr const char* kUnknownMusicApp = "Unknown music app.";
constexpr const char* kBrowserFailed = "Couldn't open your browser.";
// The Linux wording; on Windows the store named is the Microsoft Store.
constexpr const char* kSpotifyMissing =
    "Spotify isn't installed. Get it from spotify.com or your system's software store.";

constexpr const char* kSpotifyLink = "spotify:";
constexpr const char* kYouTubeMusicLink = "https://music.youtube.com/";

// The web view's background under the page's own title bar, for each theme.
constexpr const char* kDarkBackground = "#18181B";
constexpr const char* kLightBackground = "#F4F3EE";

// The failure text of a link that could not be opened for openMusicApp.
std::string open_error_message(const std::string& link) {
  return link == kSpotifyLink ? kSpotifyMissing : kBrowserFailed;
}

Reply cancel(const Request& r) {
  r.core->cancel.exchange(true);
  return json(true);
}

Reply restart(const Request& r) {
  if (r.core->busy.load()) return fail(kFinishBeforeRestart);
  if (!r.core->running.with([](const auto& games) { return games.empty(); })) return fail(kFinishBeforeRestart);
  if (!r.core->shell) return fail(kDesktopRequired);
  // Ends this process on success; a shell that could not restart comes back here.
  r.core->shell->restart();
  return json(nullptr);
}

Reply tray_status(const Request& r) {
  if (!r.core->shell) return fail(kDesktopRequired);
  platform::TrayStatus status;
  TOLM_ASSIGN_OR_RETURN(status.tooltip, require_str_arg(r.args, "tooltip"));
  TOLM_ASSIGN_OR_RETURN(status.play, require_str_arg(r.args, "play"));
  status.can_play = flag_arg(r.args, "canPlay");
  status.running = flag_arg(r.args, "running");
  r.core->shell->update_tray(status);
  return json(true);
}

Reply set_close_to_tray(const Request& r) {
  if (!r.core->shell) return fail(kDesktopRequired);
  r.core->shell->set_close_to_tray(flag_arg(r.args, "on"));
  return json(true);
}

// Linux has no title-bar colours to set: the page draws its own title bar over the web view,
// whose background follows the theme. GTK's dark-theme preference stays as the user set it, since
// the page reads it back as the system's theme.
Reply set_theme(const Request& r) {
  const bool dark = flag_arg(r.args, "dark");
  platform::Shell* shell = r.core->shell.get();
  if (shell != nullptr && shell->window_exists()) {
    (void)shell->set_window_background(dark ? kDarkBackground : kLightBackground);
  }
  return json(true);
}

// The launcher window ops: the desktop and its window "main" must be there.
Result<platform::Shell*> launcher_window(const Request& r) {
  if (!r.core->shell) return fail(kDesktopRequired);
  if (!r.core->shell->window_exists()) return fail(kWindowUnavailable);
  return r.core->shell.get();
}

Reply launcher_hide(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(platform::Shell* const shell, launcher_window(r));
  return answer_true(shell->hide_to_tray());
}

Reply launcher_minimize(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(platform::Shell* const shell, launcher_window(r));
  return answer_true(shell->minimize_window());
}

Reply launcher_restore(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(platform::Shell* const shell, launcher_window(r));
  return answer_true(shell->show_window());
}

// The link of an openLink request, by its kind; nothing is opened yet.
Result<std::string> requested_link(const Request& r, const std::string& kind) {
  if (kind == "news") {
    TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
    return checked_news_link(url, r.context.is_article_link);
  }
  if (kind == "email") {
    std::string address = accounts::build_config_text(r.context.build_config(), {"support", "email"});
    if (address.empty()) address = kBuiltInSupportAddress;
    const std::string subject = optional_str_arg(r.args, "subject").value_or(kDefaultMailSubject);
    return mail_link(address, subject, optional_str_arg(r.args, "body"));
  }
  if (kind == "discord") {
    return checked_discord_invite(
        accounts::build_config_text(r.context.build_config(), {"support", "discordInviteUrl"}));
  }
  if (kind == "project") {
    TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
    return checked_project_link(url);
  }
  if (kind == "minecraft") return std::string(kMinecraftStoreLink);
  return fail(kLinkNotAllowed);
}

Reply open_link(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string kind, require_str_arg(r.args, "kind"));
  TOLM_ASSIGN_OR_RETURN(const std::string link, requested_link(r, kind));
  if (!r.core->shell) return fail(kNoDesktopWindow);
  return answer_true(r.core->shell->open_uri(link));
}

Reply open_folder(const Request& r) {
  fs::path folder = r.core->data_dir;
  if (const std::optional<std::string> id = optional_str_arg(r.args, "id")) {
    TOLM_ASSIGN_OR_RETURN(folder, model::game_folder(*r.core, *id));
  }
  if (!r.core->shell) return fail(kNoDesktopWindow);
  return answer_true(r.core->shell->open_path(folder));
}

// Opens a music app's link; any failure of the opener answers the app's own message.
Reply open_music_link(const Request& r, const std::string& link) {
  if (!r.core->shell) return fail(kNoDesktopWindow);
  if (!r.core->shell->open_uri(link).ok()) return fail(open_error_message(link));
  return json(true);
}

Reply open_spotify(const Request& r) { return open_music_link(r, kSpotifyLink); }

Reply open_music_app(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string app, require_str_arg(r.args, "app"));
  if (app == "spotify") return open_music_link(r, kSpotifyLink);
  if (app == "ytmusic") return open_music_link(r, kYouTubeMusicLink);
  return fail(kUnknownMusicApp);
}

}  // namespace

HandlerTable shell_handlers() {
  return {
      {"cancel", cancel},
      {"restart", restart},
      {"trayStatus", tray_status},
      {"setCloseToTray", set_close_to_tray},
      {"setTheme", set_theme},
      {"launcherHide", launcher_hide},
      {"launcherRestore", launcher_restore},
      {"launcherMinimize", launcher_minimize},
      {"openLink", open_link},
      {"openFolder", open_folder},
      {"openSpotify", open_spotify},
      {"openMusicApp", open_music_app},
  };
}

}  // namespace tolm::commands
