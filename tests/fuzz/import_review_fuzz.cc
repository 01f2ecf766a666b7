// A dropped archive from outside, classified as a drop and reviewed for import into each kind of
// game (Vanilla, Fabric, Quilt; the Fabric game has a Fabric mod and a receipt, and the official
// client of the three states its resource format). The first byte tells what the rest is: with
// its low bit clear, the archive itself; else the text of one metadata file the listing parses
// (the next two bits pick pack.mcmeta, fabric.mod.json, quilt.mod.json or modrinth.index.json),
// put alone in an archive made here, so that the JSON the review reads can change without
// breaking the archive's checksums. The bits above pick the game that the review is for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "imports/drop_classification.h"
#include "imports/import_review.h"
#include "model/core.h"
#include "model/data_layout.h"
#include "network/shared_client.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/system_clock.h"
#include "platform/sleeper.h"

namespace {
namespace fs = std::filesystem;

constexpr std::array<const char*, 3> kGameIds = {"0f8fad5b-d9cb-469f-a165-70867728950e",
                                                 "7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                                 "16fd2706-8baf-433b-82eb-8c7fada847da"};
constexpr std::array<const char*, 4> kMetadataNames = {"pack.mcmeta", "fabric.mod.json", "quilt.mod.json",
                                                       "modrinth.index.json"};
constexpr const char* kVersion = "1.21.4";

tolm::model::Game game(const char* id, std::optional<std::string> loader) {
  tolm::model::Game made;
  made.id = id;
  made.name = "Game";
  made.version = kVersion;
  made.loader = std::move(loader);
  made.memory = 4096;
  made.created = "2025-01-02T03:04:05+00:00";
  return made;
}

// The data directory with the three games and what the review reads of them, made once.
struct Library {
  Library() {
    const tolm::model::DataLayout layout(data_dir);
    for (const char* id : kGameIds) fs::create_directories(layout.game_folder(id));
    const fs::path fabric = layout.game_folder(kGameIds[1]);
    fs::create_directories(fabric / "mods");
    tolm::fuzz::write_stored_zip(fabric / "mods" / "fabric-api.jar",
                                 {{"fabric.mod.json", R"({"id":"fabric-api","version":"0.110.5+1.21.4"})"}});
    tolm::fuzz::write_bytes(fabric / "install.json", R"({"java":21})");
    const fs::path client = layout.client_jar(kVersion);
    fs::create_directories(client.parent_path());
    tolm::fuzz::write_stored_zip(client, {{"version.json", R"({"id":"1.21.4","pack_version":{"resource":46}})"}});
  }

  fs::path data_dir = tolm::fuzz::process_folder() / "data";
  tolm::platform::ThreadSleeper sleeper;
  tolm::network::SharedClient http{sleeper};
  tolm::platform::SystemClock clock;
  const tolm::imports::Imports imports{http, clock, [](const fs::path&) { return uint64_t{1} << 40; }};
  tolm::model::Data library{
      .games = {game(kGameIds[0], std::nullopt), game(kGameIds[1], "0.16.9"), game(kGameIds[2], "quilt:0.27.1")}};
  std::shared_ptr<tolm::model::Core> core = std::make_shared<tolm::model::Core>(
      data_dir, library, nullptr, std::make_shared<tolm::platform::LinuxFileSystem>());
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Library library;
  const std::string_view rest = tolm::fuzz::as_text(data + 1, size - 1);
  const fs::path source = tolm::fuzz::process_folder() / "dropped.mrpack";
  if ((data[0] & 1) == 0) {
    tolm::fuzz::write_bytes(source, rest);
  } else if (!tolm::fuzz::write_stored_zip(source, {{kMetadataNames[(data[0] >> 1) & 3], std::string(rest)}})) {
    return 0;
  }
  tolm::model::Core& core = *library.core;
  (void)tolm::imports::classify_drop(core, source.string());
  (void)tolm::imports::inspect_import(library.imports, core, kGameIds[(data[0] >> 3) % kGameIds.size()],
                                      source.string());
  core.pending.with([](auto& pending) { pending.clear(); });
  return 0;
}
