// Expected digests for fixtures, computed in memory independently of the code under test.
#pragma once

#include <string>
#include <string_view>

namespace tolm::testing {

// The SHA-1, SHA-256 or SHA-512 of `bytes` as lower-case hexadecimal.
std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);

}  // namespace tolm::testing
