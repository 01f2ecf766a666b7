/*
 * Feeds hand-written bytes and JSON straight to the functions behind the ping, without a socket or
 * a server. The cases follow a reply's path: a VarInt is read, the packet is checked and parsed,
 * and the status becomes the answer's fields, with the description flattened and the favicon
 * checked on the way. The request's bytes are checked as well. In the tables for VarInts and
 * packets a null message means success, and any other is the exact error expected.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "servers/server_ping.h"

namespace tolm::servers {
namespace {
using nlohmann::json;
using namespace std::string_literals;

// One input read from position 0. The value and the end are compared only when no message is set.
struct VarIntCase {
  const char* label;
  std::string bytes;
  uint32_t value = 0;
  size_t end = 0;                 // the position after it
  const char* message = nullptr;  // when it fails
};

TEST(ReadVarInt, ReadsUpToFiveBytesAndStopsAtTheEnd) {
  // AC 02 is 44 + 2 * 128 = 300, and the FF after it must stay unread. The fifth byte is shifted
  // by 28, so only its low four bits fit and 0F and 7F give the same value. A fifth byte that asks
  // for a sixth is invalid, whereas input that merely stops counts as a closed connection.
  const VarIntCase cases[] = {
      {"zero", "\x00"s, 0, 1},
      {"one byte", "\x7F"s, 127, 1},
      {"two bytes", "\x80\x01"s, 128, 2},
      {"stops after its last byte", "\xAC\x02\xFF"s, 300, 2},
      {"five bytes", "\xFF\xFF\xFF\xFF\x0F"s, 0xFFFFFFFFu, 5},
      {"bits past 32 are lost", "\xFF\xFF\xFF\xFF\x7F"s, 0xFFFFFFFFu, 5},
      {"fifth byte with its top bit", "\x80\x80\x80\x80\x80\x01"s, 0, 0, kInvalidReply},
      {"ends inside it", "\x80"s, 0, 0, kConnectionClosed},
      {"nothing", ""s, 0, 0, kConnectionClosed},
  };
  for (const VarIntCase& c : cases) {
    // Starts again for each case, because read_varint moves it past what it has read.
    size_t position = 0;
    const Result<uint32_t> read = read_varint(c.bytes, position);
    if (c.message == nullptr) {
      ASSERT_TRUE(read.ok()) << c.label;
      EXPECT_EQ(*read, c.value) << c.label;
      EXPECT_EQ(position, c.end) << c.label;
    } else {
      ASSERT_FALSE(read.ok()) << c.label;
      EXPECT_EQ(read.error(), c.message) << c.label;
    }
  }
}

TEST(ReadVarInt, StartsAtTheGivenPosition) {
  size_t position = 1;
  // Read from 0, the same bytes would give 127 + 5 * 128 = 767, so a result of 5 shows that the
  // position is honoured.
  const Result<uint32_t> read = read_varint("\xFF\x05"s, position);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, 5u);
  EXPECT_EQ(position, 2u);
}

TEST(StatusRequest, IsTheHandshakeAndTheStatusRequest) {
  // The body is 16 bytes, hence 10. Port 25565 is 63 DD, high byte first, then come next state 1
  // and the two-byte status request.
  EXPECT_EQ(status_request("localhost", 25565), "\x10\x00\xFF\x05\x09localhost\x63\xDD\x01\x01\x00"s);
  // 200 bytes of host: its length and the body's take two VarInt bytes each.
  const std::string host(200, 'h');
  // The body is 208 bytes (D0 01) and the host 200 (C8 01). Port 1 still takes two bytes.
  EXPECT_EQ(status_request(host, 1), "\xD0\x01\x00\xFF\x05\xC8\x01"s + host + "\x00\x01\x01\x01\x00"s);
}

// A packet without its outer length, so the bytes start at the packet id.
struct PacketCase {
  const char* label;
  std::string packet;
  const char* message = nullptr;  // none: the status is {"a":1}
};

TEST(ReadStatusPacket, ChecksTheIdTheLengthAndTheJson) {
  // 200,000 bytes, so the case below announces C0 9A 0C: 64 + 26 * 128 + 12 * 16,384.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The JSON text is 7 bytes, so a length of 8 reaches one byte past the packet. A wrong length or
  // bad JSON is an invalid reply, but a packet that ends before its id or length is complete reads
  // as a closed connection.
  const PacketCase cases[] = {
      {"valid", "\x00\x07{\"a\":1}"s},
      {"bytes after the string are ignored", "\x00\x07{\"a\":1}trailing"s},
      {"packet id 1", "\x01\x07{\"a\":1}"s, kInvalidReply},
      {"string past the packet", "\x00\x08{\"a\":1}"s, kInvalidReply},
      {"a huge string length", "\x00\xFF\xFF\xFF\xFF\x0F{}"s, kInvalidReply},
      {"not JSON", "\x00\x03{a}"s, kInvalidReply},
      {"JSON that is not UTF-8", "\x00\x04\"\xFF\xFE\""s, kInvalidReply},
      {"100,000 levels deep", "\x00\xC0\x9A\x0C"s + deep, kInvalidReply},
      {"the packet ends inside the length", "\x00\x80"s, kConnectionClosed},
      {"empty packet", ""s, kConnectionClosed},
  };
  for (const PacketCase& c : cases) {
    const Result<json> status = read_status_packet(c.packet);
    if (c.message == nullptr) {
      ASSERT_TRUE(status.ok()) << c.label << ": " << status.error();
      EXPECT_EQ(*status, (json{{"a", 1}})) << c.label;
    } else {
      ASSERT_FALSE(status.ok()) << c.label;
      EXPECT_EQ(status.error(), c.message) << c.label;
    }
  }
}

// Repeats a whole string, since std::string's fill constructor takes a single char and the
// accented letter is two bytes in UTF-8.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct ChatCase {
  const char* label;
  json value;
  std::string text;
};

TEST(FlattenChatComponent, CollectsTextAndCleansIt) {
  // A section sign takes the whole character after it along, even one of two bytes, and goes alone
  // at the end. An extra that is an object and not an array adds nothing. The limit counts
  // characters: 170 two-byte letters are cut to 160, which are 320 bytes.
  const ChatCase cases[] = {
      {"text then extra", json::parse(R"({"text":"A","extra":["B",{"text":"C"}]})"), "ABC"},
      {"formatting codes", "\u00A7aHello \u00A7rworld", "Hello world"},
      {"code before a non-ASCII character", "\u00A7\u00E9x", "x"},
      {"a sign at the end", "end\u00A7", "end"},
      {"lines trimmed, empty lines dropped", "  one  \n\n  two  ", "one\ntwo"},
      {"carriage returns", "a\r\nb\r\n", "a\nb"},
      {"array elements in order", json::array({"x", json::array({"y", {{"text", "z"}}})}), "xyz"},
      {"text that is itself a component", json::parse(R"({"text":{"text":"inner"}})"), "inner"},
      {"other keys contribute nothing", json::parse(R"({"translate":"key","with":["w"],"extra":{"text":"no"}})"), ""},
      {"numbers, booleans and null", json::array({1, true, nullptr}), ""},
      {"absent", nullptr, ""},
      {"at most 160 characters", std::string(100, 'a') + std::string(100, 'b'),
       std::string(100, 'a') + std::string(60, 'b')},
      {"characters, not bytes", repeat("\u00E9", 170), repeat("\u00E9", 160)},
  };
  for (const ChatCase& c : cases) EXPECT_EQ(flatten_chat_component(c.value), c.text) << c.label;
}

TEST(IsPngDataUrl, NeedsThePrefixAndFewerThan200000Bytes) {
  const std::string prefix = "data:image/png;base64,";
  // The prefix alone passes, so no image data is required. Its 22 bytes count toward the limit,
  // and its case matters.
  EXPECT_TRUE(is_png_data_url(prefix));
  EXPECT_TRUE(is_png_data_url(prefix + std::string(199'999 - prefix.size(), 'A')));
  EXPECT_FALSE(is_png_data_url(prefix + std::string(200'000 - prefix.size(), 'A')));
  EXPECT_FALSE(is_png_data_url("data:image/jpeg;base64,AAAA"));
  EXPECT_FALSE(is_png_data_url("DATA:image/png;base64,AAAA"));
  EXPECT_FALSE(is_png_data_url(""));
}

TEST(StatusFields, CopiesTheStatusAndLeavesAbsentFieldsNull) {
  const json status = json::parse(R"({
    "version": {"name": "1.21", "protocol": 767},
    "players": {"max": 100, "online": 5, "sample": []},
    "description": {"text": "A", "extra": ["B"]},
    "favicon": "data:image/png;base64,AAAA"})");
  // The sample list isn't carried over, and the count of 5 becomes players.
  EXPECT_EQ(status_fields(status), json::parse(R"({"favicon": "data:image/png;base64,AAAA", "max": 100,
    "motd": "AB", "online": true, "players": 5, "protocol": 767, "version": "1.21"})"));
  // Values of the wrong type count as absent. The motd is then empty text rather than null.
  EXPECT_EQ(status_fields(json::parse(R"({"players": "many", "favicon": 7})")),
            json::parse(R"({"favicon": null, "max": null, "motd": "", "online": true, "players": null,
    "protocol": null, "version": null})"));
  // Even a status that isn't an object means that the server answered.
  EXPECT_EQ(status_fields(json::array()).at("online"), true);
}

}  // namespace
}  // namespace tolm::servers
