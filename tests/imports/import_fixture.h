// A library of one game for import tests, with the Modrinth fakes on the loopback server: reviews
// are stored in Core.pending as the review would store them (fingerprint included), so that an
// apply can be tested on any kind of source.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.h"
#include "imports/import_review.h"
#include "imports/imports.h"
#include "network/shared_client.h"
#include "storage/hashing.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_providers.h"
#include "support/fake_sleeper.h"
#include "support/fault_file_system.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::imports {

// One file of a Modrinth pack: its index entry and the bytes the CDN serves for it.
struct PackFile {
  std::string path;
  std::string bytes;
  nlohmann::json entry;
};

inline PackFile pack_file(const std::string& path, const std::string& bytes) {
  const std::string url =
      "https://cdn.modrinth.com/data/AAAA/versions/1/" + std::filesystem::path(path).filename().string();
  return {path, bytes,
          nlohmann::json{{"path", path},
                         {"hashes", {{"sha1", testing::sha1_hex(bytes)}, {"sha512", testing::sha512_hex(bytes)}}},
                         {"downloads", {url}},
                         {"fileSize", bytes.size()},
                         {"env", {{"client", "required"}, {"server", "required"}}}}};
}

inline nlohmann::json pack_index(const std::vector<PackFile>& files) {
  nlohmann::json entries = nlohmann::json::array();
  for (const PackFile& file : files) entries.push_back(file.entry);
  return {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"},
          {"name", "Pack"},     {"files", entries},    {"dependencies", {{"minecraft", "1.21.4"}}}};
}

class ImportFixture {
 public:
  // With `shared`, the fakes play on that server (a sweep of many fixtures starts one).
  explicit ImportFixture(testing::FakeServices* shared = nullptr, testing::TempPlace place = testing::TempPlace::kDisk)
      : dir(place),
        source_dir(place),
        own_services(shared == nullptr ? std::make_unique<testing::FakeServices>() : nullptr),
        services(shared == nullptr ? *own_services : *shared) {
    std::filesystem::create_directories(game());
  }

  std::filesystem::path game() const { return dir.path() / "games" / testing::kGameId; }
  std::filesystem::path backups() const { return dir.path() / "backups" / testing::kGameId; }

  // The ids of the game's backups with a receipt.
  std::vector<std::string> listed_backups() const {
    std::vector<std::string> ids;
    if (!std::filesystem::exists(backups())) return ids;
    for (const auto& entry : std::filesystem::directory_iterator(backups())) {
      if (std::filesystem::exists(entry.path() / "backup.json")) ids.push_back(entry.path().filename().string());
    }
    return ids;
  }

  // The names in the game folder that begin with `prefix` (".import-", ".before-import-").
  std::vector<std::string> dot_folders(std::string_view prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
  }

  // Stores a review of `source` as the review would, with its fingerprint taken now.
  std::string review(const std::filesystem::path& source, const std::string& kind,
                     nlohmann::json meta = nlohmann::json::object(), std::string token = new_uuid_v4()) {
    std::string fingerprint;
    if (std::filesystem::is_directory(source)) {
      fingerprint = hash_import_folder(source)->fingerprint;
    } else {
      fingerprint = *storage::hash_file(source, "sha256");
    }
    const nlohmann::json stored = {{"token", token},
                                   {"gameId", testing::kGameId},
                                   {"source", source.string()},
                                   {"filename", source.filename().string()},
                                   {"kind", kind},
                                   {"fingerprint", fingerprint},
                                   {"meta", std::move(meta)}};
    core->pending.with([&](auto& pending) { pending[token] = stored; });
    return token;
  }

  // A Modrinth pack at `name` in the source folder with the overrides given as path -> bytes
  // (under "overrides/" or "client-overrides/"), its files served by the CDN; its review's token.
  std::string review_pack(const std::string& name, const std::vector<PackFile>& pack_files,
                          const std::vector<std::pair<std::string, std::string>>& overrides) {
    const nlohmann::json index = pack_index(pack_files);
    std::vector<testing::ZipEntry> entries = {{.name = "modrinth.index.json", .data = index.dump(), .deflate = true}};
    for (const auto& [path, bytes] : overrides) entries.push_back({.name = path, .data = bytes, .deflate = true});
    testing::write_zip(source_dir.path() / name, entries);
    for (const PackFile& file : pack_files) providers.serve_download(file.entry["downloads"][0], file.bytes);
    return review(source_dir.path() / name, "mrpack", {{"modrinth.index.json", index}});
  }

  Status apply(const std::string& token) { return apply_reviewed_import(imports, *core, token); }

  // The CDN requests so far.
  size_t cdn_requests() const {
    size_t count = 0;
    for (const testing::LoggedRequest& request : services.requests()) count += request.host == "cdn.modrinth.com";
    return count;
  }

  testing::TempDir dir;
  testing::TempDir source_dir;
  std::unique_ptr<testing::FakeServices> own_services;
  testing::FakeServices& services;
  testing::FakeProviders providers{services};
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(30), std::chrono::seconds(30)}};
  testing::FakeClock clock;
  const Imports imports{http, clock, [](const std::filesystem::path&) { return uint64_t{1} << 40; }};
  std::shared_ptr<testing::FaultFileSystem> files = std::make_shared<testing::FaultFileSystem>();
  std::shared_ptr<model::Core> core = testing::core_with_games(dir.path(), {testing::sample_game()}, nullptr, files);
};

}  // namespace tolm::imports
