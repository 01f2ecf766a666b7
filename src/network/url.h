// A URL parsed once. The parsed form is what the allow-list examines and what the client then
// requests, so no second parser can read another host out of the same text. Texts that the
// WHATWG URL Standard and RFC 3986 would read differently are refused outright.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

struct Curl_URL;  // libcurl's parsed URL, kept inside

namespace tolm::network {

class Url {
 public:
  // Parses an absolute URL "scheme://authority[/path][?query][#fragment]". Refused, with
  // "Invalid URL.": control characters (C0, DEL) or a backslash anywhere; white space at either
  // end; a scheme not followed by exactly two slashes; an empty authority, or one holding white
  // space, "%" or a non-ASCII byte; anything libcurl's parser refuses. Spaces and non-ASCII bytes
  // of the path, query and fragment are percent-encoded, as a WHATWG parser would. The scheme and
  // host are lower-cased (ASCII), dot segments of the path are resolved, and an explicit port
  // that is the scheme's default (443 of https, 80 of http) is dropped.
  static Result<Url> parse(std::string_view text);

  // The target of `reference` (a Location header: absolute, "//authority...", or relative) seen
  // from this URL, under the rules of parse.
  Result<Url> resolve(std::string_view reference) const;

  // The whole URL in its normalised form.
  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  // An explicit port that is not the scheme's default.
  const std::optional<std::string>& port() const { return port_; }
  // Whether the text wrote a port at all, the scheme's default included (which port() drops).
  bool port_written() const { return port_written_; }
  // A non-empty user name or password.
  bool has_credentials() const { return has_credentials_; }
  // The path, "/" at least, percent-escapes kept.
  const std::string& path() const { return path_; }
  // The text after "?" and after "#": empty for a lone "?" or "#", nothing when there is none.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // This URL with another scheme, its default port dropped as parse drops it (so
  // "http://host:443/" becomes "https://host/"). Fails with "Invalid URL." when the parser
  // refuses the scheme.
  Result<Url> with_scheme(std::string_view scheme) const;

  // A fresh copy of the parsed form for one libcurl transfer (CURLOPT_CURLU); the caller owns it.
  Curl_URL* copy_handle() const;

 private:
  Url() = default;
  // Takes `handle` as the parsed form, drops a default port from it and reads the text back.
  Status adopt(Curl_URL* handle);
  std::shared_ptr<Curl_URL> handle_;  // never changed after parse
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<std::string> port_;
  bool port_written_ = false;
  bool has_credentials_ = false;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// RFC 3986's unreserved characters: ASCII letters and digits, "-", ".", "_" and "~". The set
// query values keep as they are.
bool is_unreserved(char c);

// `value` with each byte that `keep` accepts as it is and every other byte as %XX with
// upper-case digits (a space too).
std::string percent_encode(std::string_view value, bool (*keep)(char));

// The form encoding of a query or mail value: each byte that `keep` accepts as it is, a space as
// "+", every other byte as %XX with upper-case digits. Callers choose the kept set because the
// peers differ (query values keep RFC 3986's unreserved set; mail links keep "*" and encode "~").
std::string form_encode(std::string_view value, bool (*keep)(char));

}  // namespace tolm::network
