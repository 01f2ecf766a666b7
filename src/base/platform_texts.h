// The product's texts that name the operating system, its services or a gesture of its desktop.
// Each is kept in both wordings: the Windows original, and the Linux text this build shows, which
// names what the Linux desktop has instead (the system keyring that the Secret Service keeps, the
// tray icon's menu, the file manager, the system's software store) in the same tone and length.
// Everything else stays word for word. Callers take a text through `text`, the one place that
// picks the wording of the build. All constant; any thread.
#pragma once

namespace tolm::platform_texts {

// One text in its two wordings.
struct Wording {
  const char* windows;
  const char* linux_desktop;
};

// The wording this build shows.
constexpr const char* text(const Wording& wording) { return wording.linux_desktop; }

// The credential store could not be reached (no full stop), when a saved sign-in or the
// CurseForge key is read, deleted or set.
inline constexpr Wording kSecretStoreUnavailable{
    .windows = "Credential Manager unavailable",
    .linux_desktop = "System keyring unavailable",
};

// The same, in the sign-in's own sentence.
inline constexpr Wording kSecretStoreUnavailableSentence{
    .windows = "Credential Manager is unavailable.",
    .linux_desktop = "The system keyring is unavailable.",
};

// Storing the CurseForge key failed.
inline constexpr Wording kKeyNotSaved{
    .windows = "Could not save the key in Credential Manager.",
    .linux_desktop = "Could not save the key in the system keyring.",
};

// The notice body the first time the window hides to the tray. The Linux tray icon has no click
// of its own: any click opens its menu, whose first item opens the window.
inline constexpr Wording kHiddenToTray{
    .windows =
        "It's in the system tray by the clock (look under ^). Click the TOLM icon to open it, or right-click "
        "for Play and more.",
    .linux_desktop =
        "It's in the system tray on your panel. Click the TOLM icon and choose Open TOLM to open it, or "
        "Play and more.",
};

// A game folder could not be renamed because something holds a file in it open.
inline constexpr Wording kFolderRenameBlocked{
    .windows = "Close Explorer or Minecraft files and retry the folder rename.",
    .linux_desktop = "Close the file manager or Minecraft files and retry the folder rename.",
};

// Spotify could not be opened.
inline constexpr Wording kSpotifyMissing{
    .windows = "Spotify isn't installed. Get it from spotify.com or the Microsoft Store.",
    .linux_desktop = "Spotify isn't installed. Get it from spotify.com or your system's software store.",
};

// The desktop's media players cannot be reached (on Linux: no session bus).
inline constexpr Wording kMediaControlsUnavailable{
    .windows = "Windows media controls are unavailable.",
    .linux_desktop = "Desktop media controls are unavailable.",
};

// The summary of a game whose Java could not reserve the memory it asks for; "{}" is the memory
// in GB.
inline constexpr Wording kHeapReserveSummary{
    .windows =
        "Windows could not give Java the {} GB this game asks for. Lower the game's memory, or close other "
        "programs, then play again.",
    .linux_desktop =
        "Linux could not give Java the {} GB this game asks for. Lower the game's memory, or close "
        "other programs, then play again.",
};

// The operating system a support report names when the system gives no name of its own.
inline constexpr Wording kUnnamedOperatingSystem{
    .windows = "Windows 11",
    .linux_desktop = "Linux",
};

}  // namespace tolm::platform_texts
