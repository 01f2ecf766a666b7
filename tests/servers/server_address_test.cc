/*
 * Pins down how typed server addresses are read and written back. One table drives the parser
 * through accepted texts, which give a host and port, and refused ones, which give one of two
 * messages. The other tests fix the wording of the address message and the short form that leaves
 * out port 25565.
 */
#include <gtest/gtest.h>

#include <string>

#include "servers/servers.h"

namespace tolm::servers {
namespace {

constexpr const char* kPort = "The port must be a number from 1 to 65535.";

// A null message marks a text that must parse; its host and port are then compared. With a
// message, just the error is compared.
struct AddressCase {
  const char* label;
  std::string text;
  std::string host;  // empty when the text fails
  uint16_t port = 0;
  const char* message = nullptr;
};

TEST(ParseServerAddress, ReadsHostAndPortOrAnswersItsMessage) {
  // 249 letters and ".com" make 253 bytes, the longest host accepted; one more letter below makes
  // 254 and is refused.
  const std::string host253 = std::string(249, 'a') + ".com";
  // The rows also fix which message wins. A lone ":" lacks both host and port and gets the port
  // message, while ":25565" has a good port and gets the address message. Port 0 gets the address
  // message, although 65536 gets the port one.
  const AddressCase cases[] = {
      {"trimmed and lowered", " Play.Example.ORG ", "play.example.org", 25565},
      {"Unicode space trimmed", "\u3000mc.test\u00A0", "mc.test", 25565},
      {"explicit default port", "h:25565", "h", 25565},
      {"plus sign", "h:+25565", "h", 25565},
      {"own port", "h:25566", "h", 25566},
      {"highest port", "h:65535", "h", 65535},
      {"dotted IPv4", "1.2.3.4:25566", "1.2.3.4", 25566},
      {"consecutive dots", "a..b", "a..b", 25565},
      {"253 bytes", host253, host253, 25565},
      {"port 0", "h:0", "", 0, kAddressMessage},
      {"no host before the port", ":25565", "", 0, kAddressMessage},
      {"port above 65535", "h:65536", "", 0, kPort},
      {"far above 65535", "h:99999999999999999999", "", 0, kPort},
      {"empty port", "h:", "", 0, kPort},
      {"lone plus", "h:+", "", 0, kPort},
      {"two plus signs", "h:++1", "", 0, kPort},
      {"minus sign", "h:-1", "", 0, kPort},
      {"port with a space", "h:25 565", "", 0, kPort},
      {"lone colon", ":", "", 0, kPort},
      {"IPv6 in brackets", "[::1]:25565", "", 0, kAddressMessage},
      {"254 bytes", host253 + "m", "", 0, kAddressMessage},
      {"empty", "", "", 0, kAddressMessage},
      {"only spaces", "   ", "", 0, kAddressMessage},
      {"leading hyphen", "-h", "", 0, kAddressMessage},
      {"trailing hyphen", "h-", "", 0, kAddressMessage},
      {"leading dot", ".h", "", 0, kAddressMessage},
      {"trailing dot", "h.", "", 0, kAddressMessage},
      {"underscore", "my_server", "", 0, kAddressMessage},
      {"inner space", "play example", "", 0, kAddressMessage},
      {"non-ASCII letter", "b\u00FCcher.de", "", 0, kAddressMessage},
      {"not UTF-8", "h\xFF", "", 0, kAddressMessage},
  };
  for (const AddressCase& c : cases) {
    const Result<ServerAddress> parsed = parse_server_address(c.text);
    // The assertions stop the test at the first wrong kind of result, because the lines after them
    // read the value or the error.
    if (c.message == nullptr) {
      ASSERT_TRUE(parsed.ok()) << c.label << ": " << parsed.error();
      EXPECT_EQ(*parsed, (ServerAddress{c.host, c.port})) << c.label;
    } else {
      ASSERT_FALSE(parsed.ok()) << c.label;
      EXPECT_EQ(parsed.error(), c.message) << c.label;
    }
  }
}

// The table compares errors with the constant itself, so a change of its wording would show up
// just here.
TEST(ParseServerAddress, TheAddressMessageNamesTheExampleHost) {
  EXPECT_STREQ(kAddressMessage, "Enter a server address like play.example.com or play.example.com:25565.");
}

TEST(CanonicalAddress, LeavesOutOnlyTheDefaultPort) {
  EXPECT_EQ(canonical_address({"mc.test", 25565}), "mc.test");
  EXPECT_EQ(canonical_address({"mc.test", 25566}), "mc.test:25566");
  EXPECT_EQ(canonical_address({"mc.test", 1}), "mc.test:1");
}

}  // namespace
}  // namespace tolm::servers
