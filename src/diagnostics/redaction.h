// Redaction of the secrets and personal data a text may carry out of memory: sign-in tokens,
// secrets written as key and value, e-mail addresses, the user name in profile and home folder
// paths, and the exact values a caller knows to be sensitive (a launch's access token, the
// players' names and UUIDs), in logged game output, recorded arguments, crash evidence and
// messages.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolm::diagnostics {

inline constexpr const char* kRedacted = "[REDACTED]";

struct HomePattern;  // redaction.cc

// The user's home folder, whose last part (the login name) redact_text hides wherever it stands
// outside /home and /var/home: "/srv/users/bob" makes "/srv/users/bob/.minecraft" read
// "/srv/users/[USER]/.minecraft". Made once at start from $HOME and handed to every service that
// redacts; a copy shares the compiled pattern, and any thread may use one.
class HomeFolder {
 public:
  // None: only the folders the patterns name are hidden.
  HomeFolder() = default;
  // `home` is an absolute path; a relative path, "/", an empty text and a folder directly in
  // /home or /var/home (which the patterns hide already) give none.
  explicit HomeFolder(std::string_view home);

  // The compiled pattern, or null for none.
  const HomePattern* pattern() const { return pattern_.get(); }

 private:
  std::shared_ptr<const HomePattern> pattern_;
};

// The values a caller knows to be sensitive in a text: the values first, then the names, each list
// in its order.
struct KnownSecrets {
  // Tokens and keys (an access token), hidden wherever they occur, also inside a longer word, so
  // that a token glued into a URL or an argument still goes.
  std::vector<std::string> values;
  // What names a player: account names and their UUIDs (add_player), hidden where they stand as a
  // word of their own: a player named "java" leaves "javac" and "-Djava.home" alone (though not
  // the "java" of "java.lang", which dots separate), and a JSON key "java" stays a key.
  std::vector<std::string> names;
  // The user's home folder, hidden after the patterns.
  HomeFolder home{};
};

// Adds a player's name and, when `uuid` reads as a UUID (hyphenated or as 32 plain hexadecimal
// digits), its lower-case hyphenated and plain forms: either names the player through the public
// profile service even with the name hidden.
void add_player(KnownSecrets& secrets, std::string_view name, std::string_view uuid);

// A copy of `text` with two stages applied to the whole text:
//  1. every occurrence of each known secret of three or more bytes becomes "[REDACTED]", found
//     left to right without overlap, letter case mattering, each secret on the result of the one
//     before (names only where they stand alone, see KnownSecrets); shorter secrets (an offline
//     profile's token "0", a two-letter name) are left alone, since hiding them would garble the
//     text without protecting anything;
//  2. the patterns, in this order, each on the result of the one before: the value after a key
//     naming a token or secret (access_token, refresh_token, authorization, identityToken,
//     RpsTicket, client_secret, x-api-key; any case; its separator kept, a scheme word Bearer or
//     XBL3.0 dropped) and the value after "--accessToken" (after white space, a comma or the
//     quotes of a JSON array) become "[REDACTED]"; a web token beginning "eyJ" (three or five
//     parts) and a Microsoft account token ("M.C5..._BAY.", "M.R3_BAY.") become "[TOKEN]", an
//     e-mail address "[EMAIL]", the token of "Session ID is <token>" "[REDACTED]"; the user-name
//     folder of a Windows profile path ("C:\Users\<name>", any case, either slash), of a macOS or
//     Linux home folder where a path begins ("/Users/<name>", "/home/<name>", "/var/home/<name>";
//     a folder "home" inside a longer path is no home folder) and of the secrets' home folder
//     becomes "[USER]".
// White space in the patterns is Unicode white space. Never fails; any thread, concurrently.
std::string redact_text(std::string_view text, const KnownSecrets& secrets);

// The same answer, the patterns read over the whole text at once rather than in stretches of
// lines: the measure redact_text is checked against.
std::string redact_text_at_once(std::string_view text, const KnownSecrets& secrets);

}  // namespace tolm::diagnostics
