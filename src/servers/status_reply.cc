// The wire format of the server list ping and the reading of the status a server sends.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "servers/server_ping.h"

namespace tolm::servers {
namespace {
using nlohmann::json;

constexpr size_t kMaxVarIntBytes = 5;
constexpr uint32_t kProtocolVersion = 767;
constexpr char kHandshakeId = 0x00;
constexpr char kStatusState = 0x01;
// The length is given because the second byte is zero: measured as a C string, the text would end
// after its first byte.
constexpr std::string_view kStatusRequest("\x01\x00", 2);  // length 1, packet id 0
constexpr size_t kMaxMotdCharacters = 160;
constexpr std::string_view kPngPrefix = "data:image/png;base64,";
constexpr size_t kMaxFaviconBytes = 200'000;
constexpr std::string_view kSectionSign = "\xC2\xA7";

// The strings of a chat component in reading order, walked without recursion.
std::string collect_text(const json& value) {
  std::string out;
  // An explicit stack, so that deeply nested components from a server cannot exhaust the call
  // stack. It holds pointers into `value`, which must not change during the walk.
  std::vector<const json*> pending{&value};
  while (!pending.empty()) {
    const json* item = pending.back();
    pending.pop_back();
    if (item->is_string()) {
      out += item->get_ref<const std::string&>();
    } else if (item->is_array()) {
      // Pushed last to first, since the stack gives back its newest item: ["B", "C"] comes out as
      // "BC".
      for (auto it = item->rbegin(); it != item->rend(); ++it) pending.push_back(&*it);
    } else if (item->is_object()) {
      const auto extra = item->find("extra");
      if (extra != item->end() && extra->is_array()) {
        for (auto it = extra->rbegin(); it != extra->rend(); ++it) pending.push_back(&*it);
      }
      // Pushed after `extra` so that it is taken before it: {"text": "A", "extra": ["B", "C"]}
      // gives "ABC". Numbers, booleans and nulls add nothing.
      if (const auto text = item->find("text"); text != item->end()) pending.push_back(&*text);
    }
  }
  return out;
}

// `text` without each '§' and the character after it.
std::string without_formatting_codes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i).starts_with(kSectionSign)) {
      i += kSectionSign.size();
      // Skips a whole UTF-8 character, as a single byte would leave half of a longer one behind:
      // "§lHi" becomes "Hi". A '§' at the very end has nothing after it to skip.
      if (i < text.size()) i += utf8_length_by_lead(static_cast<unsigned char>(text[i]));
      continue;
    }
    out += text[i++];
  }
  return out;
}

// The trimmed lines of `text` that hold something, joined by one line feed.
std::string joined_lines(std::string_view text) {
  std::string out;
  while (true) {
    // On the last line `end` is npos, and substr then takes all that is left. "  A \n\n B" gives
    // "A\nB".
    const size_t end = text.find('\n');
    const std::string_view line = trim_white_space(text.substr(0, end));
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    if (end == std::string_view::npos) return out;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

Result<uint32_t> read_varint(std::string_view bytes, size_t& position) {
  uint32_t value = 0;
  for (size_t i = 0; i < kMaxVarIntBytes; ++i) {
    if (position >= bytes.size()) return fail(kConnectionClosed);
    const auto byte = static_cast<unsigned char>(bytes[position++]);
    // The low 7 bits come first: 0xAC 0x02 is 44 + (2 << 7) = 300. The fifth byte is shifted by
    // 28, so only its low 4 bits fit into the value.
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return fail(kInvalidReply);
}

void append_varint(std::string& out, uint32_t value) {
  while (value >= 0x80) {
    // The top bit says that more bytes follow: 767 leaves 127, written as 0xFF, and then 5, giving
    // 0xFF 0x05. A value of 0 skips the loop and is one zero byte.
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::string status_request(std::string_view host, uint16_t port) {
  std::string body(1, kHandshakeId);
  append_varint(body, kProtocolVersion);
  append_varint(body, static_cast<uint32_t>(host.size()));
  body += host;
  // The port goes high byte first: 25565 is sent as 0x63 0xDD.
  body += static_cast<char>(port >> 8);
  body += static_cast<char>(port & 0xFF);
  body += kStatusState;
  std::string request;
  // The prefix counts the body alone, so the body has to be complete first. For "a.io" it is 1 + 2
  // + 1 + 4 + 2 + 1 = 11 bytes.
  append_varint(request, static_cast<uint32_t>(body.size()));
  request += body;
  request += kStatusRequest;
  return request;
}

Result<json> read_status_packet(std::string_view packet) {
  size_t position = 0;
  TOLM_ASSIGN_OR_RETURN(const uint32_t id, read_varint(packet, position));
  if (id != 0) return fail(kInvalidReply);
  TOLM_ASSIGN_OR_RETURN(const uint32_t length, read_varint(packet, position));
  // read_varint never moves `position` past the end, so the subtraction cannot wrap, whereas
  // `position + length` could on a 32-bit size_t. With 10 bytes and `position` at 2, a length up
  // to 8 passes; bytes after the string are ignored.
  if (length > packet.size() - position) return fail(kInvalidReply);
  std::optional<json> status = parse_json(packet.substr(position, length));
  if (!status) return fail(kInvalidReply);
  return std::move(*status);
}

std::string flatten_chat_component(const json& value) {
  // Codes go before the trimming, so a line of nothing but codes and spaces counts as empty. The
  // cut comes last and therefore counts only characters that are shown, line feeds included.
  const std::string text = joined_lines(without_formatting_codes(collect_text(value)));
  return std::string(first_scalars(text, kMaxMotdCharacters));
}

bool is_png_data_url(std::string_view text) { return text.starts_with(kPngPrefix) && text.size() < kMaxFaviconBytes; }

json status_fields(const json& status) {
  const json favicon = json_member_or_null(status, "favicon");
  const json players = json_member_or_null(status, "players");
  const json version = json_member_or_null(status, "version");
  const json description = json_member_or_null(status, "description");
  // The type is tested first because get_ref throws on a value that is not a string.
  const bool png = favicon.is_string() && is_png_data_url(favicon.get_ref<const std::string&>());
  // `players` is the server's online count, while `online` is true because a status was received
  // at all. The counts, protocol and version name are passed on with whatever JSON type the server
  // gave them.
  return json{
      {"favicon", png ? favicon : json(nullptr)},          {"max", json_member_or_null(players, "max")},
      {"motd", flatten_chat_component(description)},       {"online", true},
      {"players", json_member_or_null(players, "online")}, {"protocol", json_member_or_null(version, "protocol")},
      {"version", json_member_or_null(version, "name")}};
}

}  // namespace tolm::servers
