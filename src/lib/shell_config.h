// The shell configuration the program ships with: its identity, window "main" and the content
// security policy of its page.
#pragma once

#include <string>

namespace tolm::lib {

inline constexpr char kProductName[] = "TOLM";  // its version is kProgramVersion (base/version.h)
// Names the local application-data folder and keys the single-instance lock.
inline constexpr char kAppId[] = "app.tolm.launcher";

struct WindowConfig {
  std::string title = "TOLM — Your worlds, ready.";
  int width = 1280;
  int height = 800;
  int min_width = 960;
  int min_height = 600;
  std::string background = "#F4F3EE";  // shown until the page paints
};

// The page's policy, sent with every page file. 'self' is the page's own origin, tolm://app.
std::string content_security_policy();

}  // namespace tolm::lib
