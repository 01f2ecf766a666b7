// The support report: the user's descriptions, one game and the machine, redacted, as the few
// text files that the page previews and the export saves.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/placeholders.h"
#include "base/platform_texts.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/redaction.h"
#include "model/library.h"
#include "model/whole_file.h"
#include "platform/posix_file.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::diagnostics {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// 2 x 1024 x 1024 bytes, counted for each copied file on its own, so the log and the launch plan
// together read at most 4 MiB.
constexpr uint64_t kMaxCopiedFileBytes = 2'097'152;
constexpr size_t kMaxTypeScalars = 350;
constexpr const char* kVanilla = "Vanilla";
constexpr const char* kSeparator = " \u00B7 ";
constexpr const char* kManagedOnLaunch = "Managed on launch (Eclipse Temurin JRE)";

bool is_id_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// "^TOLM-[A-Z0-9]{4}-[A-Z0-9]{2}$".
bool is_report_id(std::string_view text) {
  // The length is tested first, so the fixed positions read here and in the loop exist: 5 to 8
  // hold the first group, 9 the dash, 10 and 11 the second group.
  if (text.size() != 12 || !text.starts_with("TOLM-") || text[9] != '-') return false;
  for (const size_t i : {5, 6, 7, 8, 10, 11}) {
    if (!is_id_character(text[i])) return false;
  }
  return true;
}

// Keeps a well-formed id from the form, so a report can be built again under the same id;
// otherwise takes the first six hexadecimal digits of a new UUID: one that begins 3f9a1c2b gives
// TOLM-3F9A-1C. Upper case lets the new id pass is_report_id when the form sends it back.
std::string report_id(const json& form) {
  if (const std::string* given = json_text_member(form, "id"); given != nullptr && is_report_id(*given)) return *given;
  const std::string uuid = ascii_upper(new_uuid_v4());
  return "TOLM-" + uuid.substr(0, 4) + "-" + uuid.substr(4, 2);
}

// Only the JSON value false turns a file off.
bool switched_off(const json& form, const char* key) {
  const auto found = form.find(key);
  return found != form.end() && found->is_boolean() && !found->get<bool>();
}

// The trimmed text of `key`, redacted, when it is not empty.
std::optional<std::string> described(const json& form, const char* key, const KnownSecrets& secrets) {
  const std::string* text = json_text_member(form, key);
  if (text == nullptr) return std::nullopt;
  // Text of white space alone counts as not given, so describe keeps its default text.
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return redact_text(trimmed, secrets);
}

// What the report knows of the library, copied under the lock.
struct Chosen {
  std::optional<model::Game> game;
  std::optional<model::Account> account;
  KnownSecrets secrets;
};

Chosen choose(const Diagnostics& diagnostics, model::Core& core, const json& form) {
  // Copies the whole library so that the lock is held for the copy alone; the searches below and
  // the later file reads work on this snapshot.
  model::Data data = core.state.with([](const model::Data& d) { return d; });
  Chosen chosen;
  chosen.secrets.home = diagnostics.home_folder;
  const auto include_name = form.find("includeName");
  // Only the JSON value true keeps the players out of the secrets; a missing key, 1 or the text
  // "true" does not. All accounts are added, not just the chosen one, because a game's log can
  // name another of them.
  if (include_name == form.end() || *include_name != true) {
    for (const model::Account& account : data.accounts) add_player(chosen.secrets, account.name, account.uuid);
  }
  std::optional<std::string> wanted;
  // A non-empty gameId wins over the library's selected game. When it matches no game, the first
  // game of the library is taken, not the selected one.
  if (const std::string* id = json_text_member(form, "gameId"); id != nullptr && !id->empty()) {
    wanted = *id;
  } else if (data.selected_game) {
    wanted = data.selected_game;
  }
  for (const model::Game& game : data.games) {
    if (wanted && game.id == *wanted) chosen.game = game;
    if (chosen.game) break;
  }
  if (!chosen.game && !data.games.empty()) chosen.game = data.games.front();
  for (const model::Account& account : data.accounts) {
    if (data.selected_account && account.id == *data.selected_account) chosen.account = account;
    if (chosen.account) break;
  }
  // Stays empty when the library has no account; build_report then gives the type as "offline".
  if (!chosen.account && !data.accounts.empty()) chosen.account = data.accounts.front();
  return chosen;
}

// The Java major the game's receipt names, else the version's rule.
uint64_t game_java_major(const Diagnostics& diagnostics, model::Core& core, const model::Game& game) {
  // A folder that cannot be found, a receipt reader that is not set and a receipt without a Java
  // major all end at the version's rule, so none of them fails the report.
  const Result<fs::path> folder = model::game_folder_of(core, game);
  if (folder && diagnostics.receipt_java) {
    if (const std::optional<uint64_t> java = diagnostics.receipt_java(core.links, *folder)) return *java;
  }
  return java_major_for_version(game.version);
}

// The first 2 MiB of a game's file, decoded and redacted; none when it cannot be read.
std::optional<std::string> copied_file(const model::Core& core, const fs::path& path, const KnownSecrets& secrets) {
  // Comes before the read, so that a file behind a refused link is left out instead of being
  // copied into the report.
  if (!storage::refuse_links(core.links, path).ok()) return std::nullopt;
  const Result<std::string> head = platform::read_regular_file_head(path, kMaxCopiedFileBytes);
  if (!head) return std::nullopt;
  // The cut at the byte limit can fall inside a UTF-8 sequence; lossy decoding still gives valid
  // text, which JSON output needs.
  return redact_text(decode_utf8_lossy(*head), secrets);
}

// The number is the major the game needs, and the words after it say where Java comes from, a
// verified managed runtime before a system Java. For 17 with such a runtime the text is "17 (TOLM
// managed)".
std::string runtime_text(const Diagnostics& diagnostics, const model::Core& core, std::optional<uint64_t> major) {
  if (!major) return kManagedOnLaunch;
  const std::string n = std::to_string(*major);
  if (diagnostics.find_verified_runtime(core.data_dir, *major)) return n + " (TOLM managed)";
  if (diagnostics.find_system_java()) return n + " (System)";
  return n + " (Managed on launch)";
}

Result<std::string> pretty(const json& value) { return storage::pretty_json_text(value); }

// The game, or the target being configured when there is none, as the summary's game line and
// the system record's game object.
struct Target {
  std::string line;
  json record;
};

// Three cases in order: a game, a version being configured in the form, or neither. A game of
// 1.20.1 without a loader gives "1.20.1 · Vanilla"; the records of the other two cases carry a
// "status" instead of the memory.
Target describe_target(const std::optional<model::Game>& game, const json& form) {
  if (game) {
    const std::string loader = game->loader.value_or(kVanilla);
    return {game->version + kSeparator + loader,
            {{"loader", loader}, {"memory", game->memory}, {"name", game->name}, {"version", game->version}}};
  }
  const std::string* version = json_text_member(form, "version");
  if (version == nullptr || version->empty()) {
    return {std::string("None created yet") + kSeparator + kVanilla,
            {{"loader", kVanilla}, {"status", "none_created"}}};
  }
  const std::string* loader_arg = json_text_member(form, "loader");
  const std::string loader = loader_arg != nullptr ? *loader_arg : kVanilla;
  return {*version + kSeparator + loader,
          {{"loader", loader}, {"name", *version}, {"status", "configured"}, {"version", *version}}};
}

std::optional<uint64_t> java_major(const Diagnostics& diagnostics, model::Core& core,
                                   const std::optional<model::Game>& game, const json& form) {
  // Follows the same order as describe_target, so the major belongs to the game or version on the
  // game line; no value means there is neither.
  if (game) return game_java_major(diagnostics, core, *game);
  const std::string* version = json_text_member(form, "version");
  if (version != nullptr && !version->empty()) return java_major_for_version(*version);
  return std::nullopt;
}

// The user's three descriptions, or the texts that stand in for them.
struct Descriptions {
  std::string happened;
  std::string expected;
  std::string steps;
};

Descriptions describe(const std::optional<model::Game>& game, const json& form, const KnownSecrets& secrets) {
  // Starts from the texts for a library without games, replaces them when there is a game, and
  // lets the user's own words replace either, field by field.
  Descriptions texts{"TOLM opened. No game instance created yet.", "Create and play Minecraft without issues.",
                     "1. Open TOLM Launcher.\n2. Click Install to create a game."};
  if (game) {
    texts.happened = game->installed
                         ? "Manual report generated from TOLM."
                         : fill("Game {} ({}) is created but not yet installed.", {game->name, game->version});
    texts.expected =
        fill("Minecraft {} ({}) should launch and run normally.", {game->version, game->loader.value_or(kVanilla)});
    texts.steps = fill("1. Select {}.\n2. Click PLAY.", {game->name});
  }
  texts.happened = described(form, "happened", secrets).value_or(texts.happened);
  texts.expected = described(form, "expected", secrets).value_or(texts.expected);
  texts.steps = described(form, "steps", secrets).value_or(texts.steps);
  return texts;
}

std::string memory_text(const std::optional<model::Game>& game, const json& form, uint64_t ram_mib) {
  if (game) return std::to_string(game->memory) + " MB";
  const auto memory = form.find("memory");
  // The test for a positive integer comes before the unsigned read, where -1 would become a huge
  // number. 4096 gives "4096 MB"; 0, 2048.5 or the text "4096" falls through to the machine's
  // memory.
  if (memory != form.end() && memory->is_number_integer() && *memory > 0) {
    return std::to_string(memory->get<uint64_t>()) + " MB";
  }
  return std::to_string(ram_mib) + " MB RAM";
}

// The machine as the report names it.
struct Machine {
  std::string os;
  uint64_t ram_mib = 0;
  uint64_t free_mib = 0;
};

Machine read_machine(const Diagnostics& diagnostics, const model::Core& core) {
  // Shifting right by 20 turns bytes into MiB: 17,179,869,184 becomes 16384. A memory size that
  // cannot be determined is reported as 0.
  return {diagnostics.os_name().value_or(platform_texts::text(platform_texts::kUnnamedOperatingSystem)),
          diagnostics.total_memory().value_or(0) >> 20, diagnostics.free_space(core.data_dir) >> 20};
}

// The chosen game's log and launch plan, each unless its switch is off and when it can be read.
Status add_game_files(model::Core& core, const model::Game& game, const json& form, const KnownSecrets& secrets,
                      json& files) {
  // Without the folder the whole report fails, whereas a file that is refused or unreadable below
  // is just left out.
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game.id));
  const struct {
    const char* switch_name;
    fs::path path;
    const char* name;
  } copies[] = {{"log", model::GameLayout(folder).latest_log(), "latest.log"},
                {"launchPlan", folder / model::kLaunchPlanFile, model::kLaunchPlanFile}};
  for (const auto& copy : copies) {
    if (switched_off(form, copy.switch_name)) continue;
    if (std::optional<std::string> text = copied_file(core, copy.path, secrets)) files[copy.name] = std::move(*text);
  }
  return ok_status();
}

}  // namespace

uint64_t java_major_for_version(std::string_view version) {
  struct Rule {
    std::string_view prefix;
    uint64_t major;
  };
  // No prefix here begins another, so the order of the rows does not matter; a shorter one such as
  // "1.20" would have to follow the longer ones. The array size must equal the number of rows: a
  // spare element would have an empty prefix, match any version that reaches it and answer 0.
  static constexpr std::array<Rule, 18> kRules = {{
      {"1.8", 8},
      {"1.9", 8},
      {"1.10", 8},
      {"1.11", 8},
      {"1.12", 8},
      {"1.13", 8},
      {"1.14", 8},
      {"1.15", 8},
      {"1.16", 8},
      {"1.17", 16},
      {"1.18", 17},
      {"1.19", 17},
      {"1.20.0", 17},
      {"1.20.1", 17},
      {"1.20.2", 17},
      {"1.20.3", 17},
      {"1.20.4", 17},
      {"26.", 25},
  }};
  // Compares beginnings, so 1.12.2 meets "1.12" and gives 8, while 1.21.4 meets no rule and gets
  // 21.
  for (const Rule& rule : kRules) {
    if (version.starts_with(rule.prefix)) return rule.major;
  }
  return 21;
}

Result<json> build_report(const Diagnostics& diagnostics, model::Core& core, const json& form) {
  // Comes first because the secrets gathered here are needed to redact the descriptions, the type
  // and the copied files. It must outlive `game`, which refers into it.
  const Chosen chosen = choose(diagnostics, core, form);
  const std::optional<model::Game>& game = chosen.game;
  const std::string id = report_id(form);
  const std::optional<uint64_t> major = java_major(diagnostics, core, game, form);
  const std::string account_type = chosen.account ? chosen.account->kind : "offline";
  const Descriptions texts = describe(game, form, chosen.secrets);
  const Machine machine = read_machine(diagnostics, core);
  const Target target = describe_target(game, form);
  const std::string* type_arg = json_text_member(form, "type");
  const std::string type =
      redact_text(first_scalars(type_arg != nullptr ? *type_arg : std::string(), kMaxTypeScalars), chosen.secrets);

  // The twelve values fill the placeholders by position, so a change to the text needs the
  // matching change in the list.
  const std::string summary = fill(
      "**TOLM report** {}\n**Type:** {}\n**TOLM:** {} \u00B7 {} x64 \u00B7 {} MB RAM\n**Game:** {}\n"
      "**Runtime:** Java {} \u00B7 {}\n**Account type:** {}\n**Happened:** {}\n**Expected:** {}\n**Steps:** {}\n"
      "**Diagnostics:** Save the ZIP and attach it manually.",
      {id, type, kReportedVersion, machine.os, std::to_string(machine.ram_mib), target.line,
       runtime_text(diagnostics, core, major), memory_text(game, form, machine.ram_mib), account_type, texts.happened,
       texts.expected, texts.steps});

  json files = json::object();
  files["summary.md"] = summary;
  if (!switched_off(form, "system")) {
    const json system = {
        {"accountType", account_type},
        {"architecture", "x64"},
        {"freeDisk", machine.free_mib},
        {"game", target.record},
        {"id", id},
        {"java", major ? "Java " + std::to_string(*major) + " (Managed)" : std::string(kManagedOnLaunch)},
        {"os", machine.os},
        {"ramMB", machine.ram_mib},
        {"schema", 1},
        {"tolm", kReportedVersion},
    };
    TOLM_ASSIGN_OR_RETURN(files["system.json"], pretty(system));
  }
  if (game) TOLM_TRY(add_game_files(core, *game, form, chosen.secrets, files));
  // This file and summary.md have no switch, so a finished report holds both even when the others
  // are turned off.
  const json record = {
      {"accountType", account_type},
      {"expected", texts.expected},
      {"happened", texts.happened},
      {"id", id},
      {"schema", 1},
      {"steps", texts.steps},
      {"tolm", kReportedVersion},
      {"type", type},
  };
  TOLM_ASSIGN_OR_RETURN(files["report.json"], pretty(record));
  return json{{"files", std::move(files)}, {"id", id}, {"summary", summary}};
}

}  // namespace tolm::diagnostics
