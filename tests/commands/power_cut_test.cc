// Every writer of a record that vouches for files, cut off by a power loss the moment it makes its
// record: the install's receipt, the content manifest of an install and of an update, a backup's
// receipt, a restore's and an import's "complete", the self-update's swap, a migrated and a
// duplicated game in state.json, and the storage move's pointer. The next start finds only what was flushed before
// the cut, and the record it reads names only whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/engine.h"
#include "engine/receipt.h"
#include "imports/imports.h"
#include "launchers/launchers.h"
#include "library/games.h"
#include "maintenance/maintenance.h"
#include "model/library.h"
#include "model/state_file.h"
#include "storage/hashing.h"
#include "support/content_files.h"
#include "support/fake_providers.h"
#include "support/fake_services.h"
#include "support/fault_file_system.h"
#include "support/game_documents.h"
#include "support/game_universe.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/test_services.h"
#include "updates/update_fixture.h"
#include "updates/updates.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::write_file;

// Path relative to a folder -> bytes, of the regular files below it.
using Files = std::map<std::string, std::string>;

Files files_below(const fs::path& folder) {
  Files files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && !it->is_symlink()) {
      files[fs::relative(it->path(), folder).generic_string()] = testing::read_file(it->path());
    }
  }
  return files;
}

// What is not whole below `folder` of the files `expected` names: "<path> is missing" or "<path>
// differs".
std::vector<std::string> not_whole(const fs::path& folder, const Files& expected) {
  std::vector<std::string> broken;
  for (const auto& [relative, bytes] : expected) {
    const fs::path file = folder / relative;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
      broken.push_back(file.string() + " is missing");
    } else if (testing::read_file(file) != bytes) {
      broken.push_back(file.string() + " differs");
    }
  }
  return broken;
}

// What a check finds when the record is not there. The power goes the moment the record is made,
// and its name is taken to have reached the disk, so the next start must find it.
constexpr const char* kNoRecord = "no record after the cut";

json read_json(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return nullptr;
  return json::parse(testing::read_file(file), nullptr, false);
}

constexpr const char* kInstalledVersion = "1.20.4-tolm";

// One writer's world: the data directory and the places outside it under one root, the fakes on
// the loopback server, and a Core whose file system keeps the record of flushes.
struct Place {
  testing::TempDir root;
  const fs::path data = root / "data";
  testing::FakeServices services;
  testing::GameUniverse universe{services};
  testing::FakeProviders providers{services};
  std::shared_ptr<testing::TestServices> fakes = testing::TestServices::make(data);
  std::shared_ptr<testing::FaultFileSystem> files = std::make_shared<testing::FaultFileSystem>();
  std::shared_ptr<model::Core> core;
  // What the writer is to make whole, noted while arranging, and a value the run hands the check.
  Files expected;
  std::string noted;

  fs::path game() const { return data / "games" / testing::kGameId; }
  void make_core(std::vector<model::Game> games) {
    core = testing::core_with_games(data, std::move(games), nullptr, files);
    ASSERT_TRUE(model::save_state(*core).ok());
  }
  // The games of the library the next start reads; none when it cannot be read.
  std::vector<model::Game> listed_games() const {
    const Result<model::Data> library = model::load_state(data);
    return library.ok() ? library->games : std::vector<model::Game>{};
  }
};

// What a game the library lists besides the first is missing of the files it was to get.
std::vector<std::string> new_games_whole(Place& p) {
  const std::vector<model::Game> games = p.listed_games();
  if (games.size() < 2) return {kNoRecord};
  std::vector<std::string> broken;
  for (const model::Game& game : games) {
    if (game.id == testing::kGameId) continue;
    for (const std::string& fault : not_whole(p.data / "games" / game.folder.value_or(game.id), p.expected)) {
      broken.push_back(fault);
    }
  }
  return broken;
}

// A game with something in each kind of folder a backup, a restore or a duplicate covers.
void fill_game(const fs::path& game, const std::string& version) {
  write_file(game / "saves/World/level.dat", "level " + version);
  write_file(game / "saves/World/region/r.0.0.mca", "region " + version);
  write_file(game / "mods/sodium.jar", "mod " + version);
  write_file(game / "config/sodium.toml", "config " + version);
  write_file(game / "options.txt", "fov:" + version);
}

Files items_of(const fs::path& game) {
  Files items = files_below(game);
  std::erase_if(items, [](const auto& entry) {
    const std::string first = fs::path(entry.first).begin()->string();
    return first != "saves" && first != "mods" && first != "config" && first != "options.txt";
  });
  return items;
}

struct Writer {
  const char* label;
  // Lays out what the writer starts from, and makes the Core.
  std::function<void(Place&)> arrange;
  // Runs the writer; what it answers after the power is gone does not matter.
  std::function<void(Place&)> run;
  // The record, and from when on it counts (none: as soon as it is made).
  std::function<bool(const fs::path&)> is_record;
  std::function<bool(Place&)> ready;
  // After the cut, as the next start reads the disk: what the record names that is not whole, or
  // kNoRecord.
  std::function<std::vector<std::string>(Place&)> broken;
};

std::string transaction_state(const Place& p) {
  const json record = read_json(p.game() / "transaction.json");
  return record.is_object() ? record.value("state", "") : "";
}

Writer install_receipt() {
  return {"the install's receipt",
          [](Place& p) {
            testing::add_standard_universe(p.universe);
            p.universe.add(testing::installable_version(kInstalledVersion, 20));
            model::Game game = testing::sample_game();
            game.version = kInstalledVersion;
            p.make_core({game});
          },
          [](Place& p) {
            (void)engine::install_game(p.fakes->engine, *p.core, testing::kGameId,
                                       [](const fs::path&) { return uint64_t{1} << 40; });
          },
          [](const fs::path& path) { return path.filename() == engine::kReceiptFileName; },
          nullptr,
          [](Place& p) {
            std::vector<std::string> broken;
            const Result<engine::Plan> receipt = engine::load_receipt(p.game());
            if (!receipt.ok()) return std::vector<std::string>{kNoRecord};
            for (const engine::Artifact& artifact : receipt->artifacts) {
              const fs::path file = p.data / artifact.path;
              const Result<std::string> digest = storage::hash_file(file, artifact.kind);
              if (!digest.ok() || *digest != artifact.hash) broken.push_back(file.string() + " is not whole");
            }
            if (receipt->artifacts.empty()) broken.push_back("the receipt names no file");
            return broken;
          }};
}

// The library's one game, for Fabric 1.20.1.
void make_fabric_game(Place& p) {
  model::Game game = testing::sample_game();
  game.version = "1.20.1";
  game.loader = "fabric:0.15.11";
  p.make_core({game});
}

// A Fabric 1.20.1 version of Modrinth project `project` whose one file, served by the fake CDN,
// is a mod `file` with `bytes`, which the writer is to make whole in the game's mods folder.
json served_mod_version(Place& p, const std::string& project, const std::string& id, const std::string& number,
                        const std::string& file, const std::string& bytes) {
  json version = testing::modrinth_version(id, project, number, {"1.20.1"}, {"fabric"});
  const std::string url = "https://cdn.modrinth.com/data/" + project + "/versions/" + id + "/" + file;
  version["files"] = {testing::modrinth_file(url, file, bytes)};
  p.providers.serve_download(url, bytes);
  p.expected["mods/" + file] = bytes;
  return version;
}

Writer content_manifest() {
  return {"the content manifest",
          [](Place& p) {
            make_fabric_game(p);
            fs::create_directories(p.game());
            for (const std::string id : {"Aaaa0000", "Bbbb0000"}) {
              testing::ModrinthProject project = testing::modrinth_project(id, id + "-slug", id, "mod");
              json version = served_mod_version(p, id, "v-" + id, "1.0.0", id + ".jar", testing::fabric_mod_jar(id));
              if (id == "Aaaa0000") version["dependencies"] = {testing::modrinth_dependency("Bbbb0000", "required")};
              project.versions = {version};
              p.providers.add(std::move(project));
            }
          },
          [](Place& p) {
            (void)content::install_content(
                p.fakes->content, *p.core,
                {{"gameId", testing::kGameId}, {"id", "Aaaa0000"}, {"kind", "mod"}, {"provider", "modrinth"}});
          },
          [](const fs::path& path) { return path.filename() == "tolm-content.json"; },
          nullptr,
          [](Place& p) {
            const json manifest = read_json(p.game() / "tolm-content.json");
            if (!manifest.is_object()) return std::vector<std::string>{kNoRecord};
            std::vector<std::string> broken;
            if (manifest.value("items", json::object()).size() != p.expected.size()) {
              broken.push_back("the manifest names " + manifest.dump());
            }
            for (const std::string& fault : not_whole(p.game(), p.expected)) broken.push_back(fault);
            return broken;
          }};
}

// An installed mod replaced by its newer version under the version's own file name.
Writer content_update() {
  return {"the content manifest after an update",
          [](Place& p) {
            make_fabric_game(p);
            write_file(p.game() / "mods/sodium.jar", testing::fabric_mod_jar("sodium"));
            write_file(p.game() / "tolm-content.json", R"({"items": {"mods/sodium.jar": {"kind": "mod",
              "project": "AANobbMI", "provider": "modrinth", "title": "Sodium", "version": "v1"}}, "schema": 1})");
            testing::ModrinthProject sodium = testing::modrinth_project("AANobbMI", "sodium", "Sodium");
            sodium.versions = {
                served_mod_version(p, "AANobbMI", "v2", "2.0", "sodium-2.0.jar", testing::fabric_mod_jar("sodium2"))};
            p.providers.add(std::move(sodium));
          },
          [](Place& p) {
            (void)content::update_content_item(
                p.fakes->content, *p.core,
                {{"gameId", testing::kGameId}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}});
          },
          [](const fs::path& path) { return path.filename() == "tolm-content.json"; },
          nullptr,
          [](Place& p) {
            const json manifest = read_json(p.game() / "tolm-content.json");
            if (!manifest.is_object() || !manifest["items"].contains("mods/sodium-2.0.jar")) {
              return std::vector<std::string>{kNoRecord};
            }
            return not_whole(p.game(), p.expected);
          }};
}

Writer backup_receipt() {
  return {"a backup's receipt",
          [](Place& p) {
            p.make_core({testing::sample_game()});
            fill_game(p.game(), "1");
            p.expected = items_of(p.game());
          },
          [](Place& p) { (void)imports::backup_game_content(p.fakes->imports, *p.core, testing::kGameId); },
          [](const fs::path& path) { return path.filename() == "backup.json"; },
          nullptr,
          [](Place& p) {
            std::vector<std::string> broken{kNoRecord};
            const fs::path backups = p.data / "backups" / testing::kGameId;
            if (!fs::exists(backups)) return broken;
            for (const fs::directory_entry& backup : fs::directory_iterator(backups)) {
              if (!fs::exists(backup.path() / "backup.json")) continue;
              std::erase(broken, kNoRecord);
              for (const std::string& fault : not_whole(backup.path(), p.expected)) broken.push_back(fault);
            }
            return broken;
          }};
}

// `outside`: a file beside the items that the backup also covers, in folders the game no longer has
// when it is restored, so that the restore makes them again; empty: none.
Writer restore_complete(const char* label, std::string outside = "") {
  return {label,
          [outside](Place& p) {
            p.make_core({testing::sample_game()});
            fill_game(p.game(), "1");
            if (!outside.empty()) write_file(p.game() / outside, "script 1");
            p.expected = items_of(p.game());
            std::vector<fs::path> paths;
            if (!outside.empty()) {
              p.expected[outside] = "script 1";
              paths.push_back(outside);
            }
            const Result<std::string> backup =
                imports::backup_game_content(p.fakes->imports, *p.core, testing::kGameId, paths);
            ASSERT_TRUE(backup.ok()) << backup.error();
            p.noted = *backup;
            fs::remove_all(p.game());
            fill_game(p.game(), "2");
          },
          [](Place& p) { (void)imports::restore_backup(p.fakes->imports, *p.core, testing::kGameId, p.noted); },
          [](const fs::path& path) { return path.filename() == "transaction.json"; },
          [](Place& p) { return transaction_state(p) == "complete"; },
          [](Place& p) {
            if (read_json(p.game() / "transaction.json").value("restoredFrom", "") != p.noted) {
              return std::vector<std::string>{kNoRecord};
            }
            return not_whole(p.game(), p.expected);
          }};
}

Writer import_complete() {
  return {"an import's \"complete\"",
          [](Place& p) {
            make_fabric_game(p);
            fill_game(p.game(), "1");
            const std::string jar = testing::fabric_mod_jar("lithium");
            write_file(p.root / "downloads/lithium.jar", jar);
            p.expected["mods/lithium.jar"] = jar;
            const Result<json> review = imports::inspect_import(p.fakes->imports, *p.core, testing::kGameId,
                                                                (p.root / "downloads/lithium.jar").string());
            ASSERT_TRUE(review.ok()) << review.error();
            p.noted = review->at("token");
          },
          [](Place& p) { (void)imports::apply_reviewed_import(p.fakes->imports, *p.core, p.noted); },
          [](const fs::path& path) { return path.filename() == "transaction.json"; },
          [](Place& p) { return transaction_state(p) == "complete"; },
          [](Place& p) {
            if (transaction_state(p) != "complete") return std::vector<std::string>{kNoRecord};
            return not_whole(p.game(), p.expected);
          }};
}

// The running program at <root>/opt/tolm, replaced by a signed release.
Writer self_update_swap() {
  struct Release {
    updates::testing::SigningKey key = updates::testing::SigningKey::make(0x11);
  };
  const auto release = std::make_shared<Release>();
  return {"the self-update's swap",
          [release](Place& p) {
            p.make_core({testing::sample_game()});
            const fs::path target = p.root / "opt/tolm";
            write_file(target, updates::testing::kOldProgram);
            fs::permissions(target, fs::perms(0755));
            updates::testing::publish(
                p.services, {.signature = updates::testing::sign(release->key, updates::testing::kNewProgram)});
          },
          [release](Place& p) {
            const json config = {
                {"schema", 1},
                {"updates", {{"endpoint", updates::testing::kFeedUrl}, {"publicKey", release->key.configured()}}}};
            const fs::path target = p.root / "opt/tolm";
            const updates::Updates updater{p.fakes->http, p.fakes->clock, [config] { return config; },
                                           [target]() -> Result<fs::path> { return target; },
                                           [](const fs::path&) { return ok_status(); }};
            (void)updates::install_update(updater, *p.core);
          },
          [](const fs::path& path) { return path.filename() == "tolm"; },
          nullptr,
          [](Place& p) {
            const fs::path target = p.root / "opt/tolm";
            std::error_code ec;
            if (fs::is_regular_file(target, ec) && testing::read_file(target) == updates::testing::kOldProgram) {
              return std::vector<std::string>{kNoRecord};
            }
            return not_whole(p.root / "opt", {{"tolm", updates::testing::kNewProgram},
                                              {"tolm.previous", updates::testing::kOldProgram}});
          }};
}

// A Fabric instance of another launcher at <root>/other/Pack.
Writer migrated_game() {
  return {"a migrated game in state.json",
          [](Place& p) {
            p.make_core({testing::sample_game()});
            const fs::path game_dir = p.root / "other/Pack/minecraft";
            write_file(p.root / "other/Pack/instance.cfg", "InstanceType=OneSix\nname=Pack\n");
            write_file(p.root / "other/Pack/mmc-pack.json",
                       json{{"components",
                             {{{"uid", "net.minecraft"}, {"version", "1.20.1"}},
                              {{"uid", "net.fabricmc.fabric-loader"}, {"version", "0.15.11"}}}},
                            {"formatVersion", 1}}
                           .dump());
            fill_game(game_dir, "1");
            p.expected = files_below(game_dir);
          },
          [](Place& p) {
            const json versions = {
                {"versions", {{{"id", "1.20.1"}, {"type", "release"}, {"releaseTime", "2023-06-12T13:25:51+00:00"}}}}};
            const launchers::Launchers launchers{launchers::LauncherFolders{}, p.fakes->clock,
                                                 [versions]() -> Result<json> { return versions; }};
            const launchers::SettingChecks checks{[] { return std::optional<uint64_t>(uint64_t{16} << 30); },
                                                  [](const std::vector<std::string>&) { return ok_status(); }};
            (void)launchers::migrate_instance(
                launchers, *p.core, (p.root / "other/Pack").string(), false, 8192,
                [](const fs::path&) { return uint64_t{1} << 40; }, checks);
          },
          [](const fs::path& path) { return path.filename() == model::kStateFileName; },
          nullptr,
          new_games_whole};
}

Writer duplicated_game() {
  return {"a duplicated game in state.json",
          [](Place& p) {
            p.make_core({testing::sample_game()});
            fill_game(p.game(), "1");
            p.expected = files_below(p.game());
          },
          [](Place& p) { (void)library::duplicate_game(*p.core, testing::kGameId); },
          [](const fs::path& path) { return path.filename() == model::kStateFileName; },
          nullptr,
          new_games_whole};
}

// The data directory moved to <root>/moved, the pointer in <root>/base.
Writer storage_move() {
  return {"the storage move's pointer",
          [](Place& p) {
            p.make_core({testing::sample_game()});
            fill_game(p.game(), "1");
            fs::create_directories(p.root / "base");
          },
          [](Place& p) {
            p.expected = files_below(p.data);
            (void)maintenance::migrate_storage(*p.core, (p.root / "moved").string(), p.root / "base",
                                               [](const fs::path&) { return uint64_t{1} << 40; });
          },
          [](const fs::path& path) { return path.filename() == model::kStorageLocationFile; },
          nullptr,
          [](Place& p) {
            const json pointer = read_json(p.root / "base" / model::kStorageLocationFile);
            if (!pointer.is_object()) return std::vector<std::string>{kNoRecord};
            const fs::path moved = pointer.value("path", "");
            std::vector<std::string> broken = not_whole(moved, p.expected);
            const Result<model::Data> library = model::load_state(moved);
            if (!library.ok() || library->games.size() != 1) broken.push_back("the moved library is not whole");
            return broken;
          }};
}

// Each writer runs over a disk settled before it starts; the power goes the moment it makes its
// record, whose name reaches the disk all the same, as a flush of anything else on the file system
// may carry it. The next start finds the record, and every file it names whole.
TEST(PowerCut, EveryRecordMadeNamesOnlyWholeFiles) {
  for (const Writer& writer :
       {install_receipt(), content_manifest(), content_update(), backup_receipt(),
        restore_complete("a restore's \"complete\""),
        restore_complete("a restore's \"complete\" of a file in folders it makes again", "kubejs/scripts/startup.js"),
        import_complete(), self_update_swap(), migrated_game(), duplicated_game(), storage_move()}) {
    SCOPED_TRACE(writer.label);
    Place p;
    writer.arrange(p);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(p.files->sync_file_system(p.root.path()).ok());
    std::function<bool()> ready;
    if (writer.ready) ready = [&] { return writer.ready(p); };
    p.files->cut_power_at_record(writer.is_record, ready);
    writer.run(p);
    if (!p.files->power_is_cut()) {
      ADD_FAILURE() << "the writer made no record";
      continue;
    }
    p.files->keep_only_flushed(p.root.path());
    EXPECT_EQ(writer.broken(p), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tolm::commands
