#include "network/url.h"

#include <curl/curl.h>

#include "base/utf8.h"

namespace tolm::network {
namespace {

constexpr const char* kInvalidUrl = "Invalid URL.";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Refuses what parsers read differently anywhere in a text: control characters (a WHATWG
// parser silently drops tabs and line breaks), backslashes (read as "/" by WHATWG for https) and
// white space at either end (stripped by WHATWG).
bool has_ambiguous_characters(std::string_view text) {
  for (const char c : text) {
    if (is_control(static_cast<unsigned char>(c)) || c == '\\') return true;
  }
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

// The authority must stay plain ASCII without spaces or percent-escapes: WHATWG decodes escapes
// and maps non-ASCII names to IDNA before matching, RFC 3986 parsers do not.
bool plain_authority(std::string_view authority) {
  if (authority.empty() || authority.front() == '/') return false;
  for (const char c : authority) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '%' || u >= 0x80) return false;
  }
  return true;
}

// `value` with each byte that `keep` accepts as it is, a space as "+" when `space_as_plus`, and
// every other byte as %XX with upper-case digits.
std::string escape(std::string_view value, bool (*keep)(char), bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (keep(c)) {
      out += c;
    } else if (c == ' ' && space_as_plus) {
      out += '+';
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// Percent-encodes spaces and non-ASCII bytes after the authority, as WHATWG does (RFC 3986
// parsers refuse both; libcurl would turn a space in the query into "+").
std::string encode_rest(std::string_view rest) {
  return percent_encode(rest, [](char c) { return c != ' ' && static_cast<unsigned char>(c) < 0x80; });
}

// The scheme of an absolute reference (RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"),
// or nothing for a relative one.
std::optional<size_t> scheme_end(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return i == 0 ? std::nullopt : std::optional<size_t>(i);
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!alpha && !(i > 0 && other)) return std::nullopt;
  }
  return std::nullopt;
}

// Checks the "//authority" that starts `text` and encodes what follows it.
Result<std::string> checked_network_part(std::string_view text) {
  const size_t end = text.find_first_of("/?#", 2);
  const std::string_view authority = text.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
  if (!plain_authority(authority)) return fail(kInvalidUrl);
  std::string out(text.substr(0, 2 + authority.size()));
  if (end != std::string_view::npos) out += encode_rest(text.substr(end));
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> get_part(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string copy(value);
  curl_free(value);
  return copy;
}

std::optional<std::string_view> default_port(std::string_view scheme) {
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return std::nullopt;
}

// Where the query and the fragment of the text after an authority begin, if they are there: the
// first "#" starts the fragment and a "?" before it the query. libcurl forgets a lone "#".
struct RestMarks {
  bool query = false;
  bool fragment = false;
};

RestMarks rest_marks(std::string_view rest) {
  const size_t hash = rest.find('#');
  const size_t question = rest.find('?');
  return RestMarks{question != std::string_view::npos && question < hash, hash != std::string_view::npos};
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  if (has_ambiguous_characters(text)) return fail(kInvalidUrl);
  const std::optional<size_t> colon = scheme_end(text);
  if (!colon) return fail(kInvalidUrl);
  const std::string_view after = text.substr(*colon + 1);
  if (!after.starts_with("//")) return fail(kInvalidUrl);
  TOLM_ASSIGN_OR_RETURN(const std::string network_part, checked_network_part(after));
  const RestMarks marks = rest_marks(std::string_view(network_part).substr(2));
  const std::string normalised = std::string(text.substr(0, *colon + 1)) + network_part;

  UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, normalised.c_str(), 0) != CURLUE_OK) {
    return fail(kInvalidUrl);
  }
  const std::optional<std::string> host = get_part(handle.get(), CURLUPART_HOST);
  const std::optional<std::string> scheme = get_part(handle.get(), CURLUPART_SCHEME);
  if (!host || host->empty() || !scheme) return fail(kInvalidUrl);

  Url url;
  url.scheme_ = ascii_lower(*scheme);
  url.host_ = ascii_lower(*host);
  if (curl_url_set(handle.get(), CURLUPART_HOST, url.host_.c_str(), 0) != CURLUE_OK) return fail(kInvalidUrl);
  url.port_ = get_part(handle.get(), CURLUPART_PORT);
  url.port_written_ = url.port_.has_value();
  const std::optional<std::string> user = get_part(handle.get(), CURLUPART_USER);
  const std::optional<std::string> password = get_part(handle.get(), CURLUPART_PASSWORD);
  url.has_credentials_ = (user && !user->empty()) || (password && !password->empty());
  url.path_ = get_part(handle.get(), CURLUPART_PATH).value_or("/");
  if (marks.query) url.query_ = get_part(handle.get(), CURLUPART_QUERY).value_or("");
  if (marks.fragment) url.fragment_ = get_part(handle.get(), CURLUPART_FRAGMENT).value_or("");
  TOLM_TRY(url.adopt(handle.release()));
  return url;
}

Status Url::adopt(Curl_URL* handle) {
  handle_ = std::shared_ptr<CURLU>(handle, UrlDeleter());
  if (port_ && port_ == default_port(scheme_)) {
    curl_url_set(handle, CURLUPART_PORT, nullptr, 0);
    port_.reset();
  }
  const std::optional<std::string> whole = get_part(handle, CURLUPART_URL);
  if (!whole) return fail(kInvalidUrl);
  text_ = *whole;
  return ok_status();
}

Result<Url> Url::with_scheme(std::string_view scheme) const {
  UrlHandle handle(copy_handle());
  const std::string lowered = ascii_lower(scheme);
  if (!handle || curl_url_set(handle.get(), CURLUPART_SCHEME, lowered.c_str(), 0) != CURLUE_OK) {
    return fail(kInvalidUrl);
  }
  Url url = *this;
  url.scheme_ = lowered;
  TOLM_TRY(url.adopt(handle.release()));
  return url;
}

Result<Url> Url::resolve(std::string_view reference) const {
  if (has_ambiguous_characters(reference) || reference.empty()) return fail(kInvalidUrl);
  if (scheme_end(reference)) return parse(reference);
  std::string encoded;
  if (reference.starts_with("//")) {
    TOLM_ASSIGN_OR_RETURN(encoded, checked_network_part(reference));
  } else {
    encoded = encode_rest(reference);
  }
  UrlHandle target(copy_handle());
  if (!target || curl_url_set(target.get(), CURLUPART_URL, encoded.c_str(), 0) != CURLUE_OK) {
    return fail(kInvalidUrl);
  }
  const std::optional<std::string> whole = get_part(target.get(), CURLUPART_URL);
  if (!whole) return fail(kInvalidUrl);
  return parse(*whole);
}

Curl_URL* Url::copy_handle() const { return curl_url_dup(handle_.get()); }

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percent_encode(std::string_view value, bool (*keep)(char)) { return escape(value, keep, false); }

std::string form_encode(std::string_view value, bool (*keep)(char)) { return escape(value, keep, true); }

}  // namespace tolm::network
