// The crash rules over any text as log and crash report (decoded as the evidence reader decodes
// files), with a mod list and memory figures taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "crash/crash_rules.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = tolm::decode_utf8_lossy(tolm::fuzz::as_text(data, size));
  const size_t cut = text.size() / 2;
  const std::vector<tolm::crash::InstalledMod> mods = {
      {.file = "mods/a.jar", .id = text.substr(0, text.find(' ')), .name = "A", .enabled = true},
      {.file = "mods/optifine.jar", .id = "optifine", .name = "OptiFine", .enabled = size % 2 == 0},
      {.file = "mods/sodium.jar", .id = "sodium", .name = "Sodium", .enabled = true},
  };
  const uint32_t memory = size > 4 ? static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16) : 4096;
  const uint64_t total = size > 8 ? uint64_t{data[3]} << (data[4] % 64) : 0;
  (void)tolm::crash::classify_crash(std::string_view(text).substr(0, cut), std::string_view(text).substr(cut), mods,
                                    memory, total);
  return 0;
}
