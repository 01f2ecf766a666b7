/*
 * Turns a version document, the player's account and the game's settings into the ordered list of
 * arguments Java is started with. The class path text goes into the placeholder map first, and
 * assembly later reads it back from there, so the map has to be complete before assembly begins.
 * Assembly then appends in a fixed order: Java's own options, the main class, and the game's
 * arguments after it. Document entries are first filtered by operating system, then filled one by
 * one. The first step that fails ends assembly, and its status is returned instead of a partial
 * list.
 */
#include "engine/launch_arguments.h"

#include <algorithm>

#include "base/json_member.h"
#include "base/utf8.h"
#include "catalog/version_rules.h"
#include "diagnostics/redaction.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Walks down one key at a time and gives null as soon as a key is not found, so callers can ask
// for a nested member without checking each level. The result points into `document` and is valid
// only while that lives.
const json* path_of(const json& document, std::initializer_list<std::string_view> keys) {
  const json* at = &document;
  for (std::string_view key : keys) {
    at = json_member(*at, key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// Static, so that the reference handed out for an absent member never dangles.
const json& null_json() {
  static const json kNull;
  return kNull;
}

const json& arguments_of(const json& version, std::string_view kind) {
  const json* found = path_of(version, {"arguments", kind});
  return found == nullptr ? null_json() : *found;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // The search resumes behind the inserted text, so a `to` that itself contains `from` is not
  // replaced again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The pieces of `text` between runs of Unicode white space, empty pieces dropped.
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t at = 0; at < text.size();) {
    // Capped at the bytes that are left, so a multi-byte character cut off at the end of the text
    // does not carry `at` past the end.
    const size_t length = std::min(utf8_length_by_lead(static_cast<unsigned char>(text[at])), text.size() - at);
    const std::string_view scalar = text.substr(at, length);
    if (trim_white_space(scalar).empty()) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += scalar;
    }
    at += length;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// `substr` shortens its count to the text's length, so a text shorter than the prefix compares
// unequal.
bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Stops at the first template that fails; the ones filled before it stay in `arguments`, so a
// caller has to give up the list on failure.
Status append_filled(std::vector<std::string>& arguments, const std::vector<std::string>& templates,
                     const ArgumentInputs& inputs) {
  for (const std::string& argument : templates) {
    TOLM_ASSIGN_OR_RETURN(std::string filled, fill_argument_template(argument, inputs.placeholders, inputs.secrets));
    arguments.push_back(std::move(filled));
  }
  return ok_status();
}

// Assembly step 4: the document's JVM arguments, and the class path and library path.
Status append_jvm_arguments(std::vector<std::string>& arguments, const ArgumentInputs& inputs,
                            const std::string& classpath) {
  const std::string library_path = "-Djava.library.path=" + (inputs.game_folder / "natives").string();
  const std::vector<std::string> jvm = eval_argument_rules(arguments_of(inputs.plan.version, "jvm"), inputs.os);
  // With no JVM entries that apply, nothing in the document names the class path, so both paths
  // are added here.
  if (jvm.empty()) {
    arguments.insert(arguments.end(), {library_path, "-cp", classpath});
    return ok_status();
  }
  TOLM_TRY(append_filled(arguments, jvm, inputs));
  // Looks through the whole list so far, the user's options included, not just the entries the
  // document added.
  if (!find_classpath_flag(arguments)) arguments.insert(arguments.end(), {"-cp", classpath});
  const bool has_library_path = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return begins_with(argument, "-Djava.library.path=");
  });
  if (!has_library_path) arguments.push_back(library_path);
  return ok_status();
}

// Assembly step 5: the logging configuration, never filled from the placeholders.
Status append_logging(std::vector<std::string>& arguments, const ArgumentInputs& inputs) {
  // A document without a logging argument is fine and adds nothing, but one that has the argument
  // must also name the file, since the argument's path is built from that id.
  const json* argument = path_of(inputs.plan.version, {"logging", "client", "argument"});
  if (argument == nullptr || !argument->is_string()) return ok_status();
  const json* file_id = path_of(inputs.plan.version, {"logging", "client", "file", "id"});
  if (file_id == nullptr || !file_id->is_string()) return fail(kMissingLoggingFile);
  std::string text = argument->get<std::string>();
  replace_all(text, "${path}", (inputs.data_dir / "cache/logging" / file_id->get<std::string>()).string());
  arguments.push_back(std::move(text));
  return ok_status();
}

// Falls back to the single `minecraftArguments` text when the "game" list is absent or none of its
// entries apply on `os`.
Result<std::vector<std::string>> game_argument_templates(const json& version, const platform::OperatingSystem& os) {
  std::vector<std::string> game = eval_argument_rules(arguments_of(version, "game"), os);
  if (!game.empty()) return game;
  const json* legacy = json_member(version, "minecraftArguments");
  if (legacy == nullptr || !legacy->is_string()) return fail(kMissingGameArguments);
  // Split before filling, so a value with a space, such as a folder named "My Games", stays inside
  // one argument.
  return split_white_space(legacy->get_ref<const std::string&>());
}

// The first entry with the key wins. The view points into the map, so it must not outlive it.
std::optional<std::string_view> placeholder_value(const PlaceholderMap& placeholders, std::string_view key) {
  for (const auto& [name, value] : placeholders) {
    if (name == key) return value;
  }
  return std::nullopt;
}

}  // namespace

PlaceholderMap build_placeholders(const PlaceholderInputs& inputs) {
  std::string uuid = inputs.player_uuid;
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  // A document without an asset index id gives an empty value here, not a failure.
  const json* index = path_of(inputs.version, {"assetIndex", "id"});
  return {
      {"auth_player_name", inputs.account.name},
      {"version_name", inputs.game_version},
      {"game_directory", inputs.game_folder.string()},
      {"assets_root", (inputs.data_dir / "cache/assets").string()},
      {"game_assets", inputs.game_assets.string()},
      {"assets_index_name", index != nullptr && index->is_string() ? index->get<std::string>() : std::string()},
      {"auth_uuid", uuid},
      {"auth_access_token", inputs.access_token},
      {"auth_session", "token:" + inputs.access_token + ":" + uuid},
      {"user_type", inputs.account.kind == "microsoft" ? "msa" : "legacy"},
      {"version_type", "release"},
      {"user_properties", "{}"},
      {"natives_directory", (inputs.game_folder / "natives").string()},
      {"launcher_name", kLauncherName},
      {"launcher_version", kLauncherVersion},
      {"classpath", inputs.classpath},
      {"classpath_separator", std::string(1, kClasspathSeparator)},
      {"library_directory", (inputs.data_dir / "cache/libraries").string()},
      {"clientid", ""},
      {"auth_xuid", ""},
  };
}

// With `data_dir` "/d" and the entries "a.jar" and "b.jar" this gives "/d/a.jar:/d/b.jar"; an
// empty class path gives an empty text.
std::string classpath_text(const fs::path& data_dir, const Plan& plan) {
  std::string text;
  for (const std::string& entry : plan.classpath) {
    if (!text.empty()) text += kClasspathSeparator;
    text += (data_dir / entry).string();
  }
  return text;
}

Status check_path_separator_free(const fs::path& folder) {
  if (folder.string().find(kClasspathSeparator) == std::string::npos) return ok_status();
  return fail("Minecraft cannot start from " + folder.string() +
              ": Java cannot load classes from a folder whose path holds ':'. Move it to a path without ':'.");
}

// For "x${ab}y", `open` is 1 and `close` is 5, so "x" is copied, the key is the 2 characters from
// 3, and the scan goes on at 6 with "y".
Result<std::string> fill_argument_template(std::string_view argument, const PlaceholderMap& placeholders,
                                           const diagnostics::KnownSecrets& secrets) {
  // One pass over the template: a value is copied as it is and never scanned again, so a value
  // holding "${" (a game folder named after a placeholder) neither fills in nor fails.
  std::string filled;
  bool unresolved = false;
  size_t at = 0;
  while (at < argument.size()) {
    const size_t open = argument.find("${", at);
    const size_t close = open == std::string_view::npos ? open : argument.find('}', open + 2);
    if (close == std::string_view::npos) {
      // A tail without "${" is plain text; one with an unclosed "${" is copied too, but makes the
      // template fail.
      unresolved = unresolved || open != std::string_view::npos;
      filled.append(argument.substr(at));
      break;
    }
    filled.append(argument.substr(at, open - at));
    const std::optional<std::string_view> value =
        placeholder_value(placeholders, argument.substr(open + 2, close - open - 2));
    // An unknown key does not stop the loop, so the failure text shows the whole argument with the
    // known values filled in.
    unresolved = unresolved || !value;
    filled.append(value ? *value : argument.substr(open, close + 1 - open));
    at = close + 1;
  }
  // The filled text can hold the access token, so it is redacted before it becomes part of a
  // message.
  if (unresolved) return fail(kUnresolvedArgument + diagnostics::redact_text(filled, secrets));
  return filled;
}

std::vector<std::string> eval_argument_rules(const json& value, const platform::OperatingSystem& os) {
  std::vector<std::string> result;
  if (!value.is_array()) return result;
  for (const json& element : value) {
    if (element.is_string()) {
      result.push_back(element.get<std::string>());
      continue;
    }
    const json* rules = json_member(element, "rules");
    // An entry without "rules" is passed on as null, which leaves the decision to `rule_matches`.
    if (!catalog::rule_matches(rules == nullptr ? null_json() : *rules, os)) continue;
    const json* entry = json_member(element, "value");
    if (entry == nullptr) continue;
    if (entry->is_string()) {
      result.push_back(entry->get<std::string>());
    } else if (entry->is_array()) {
      for (const json& text : *entry) {
        if (text.is_string()) result.push_back(text.get<std::string>());
      }
    }
  }
  return result;
}

bool find_classpath_flag(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "-cp") != arguments.end();
}

// Java 8 gets the first list, 17 the second and 21 the third. `UnlockExperimentalVMOptions` has to
// stand before `G1NewSizePercent`, which Java otherwise refuses as experimental.
std::vector<std::string> default_jvm_flags(uint64_t major) {
  if (major < 16) {
    return {"-XX:+UseG1GC", "-XX:MaxGCPauseMillis=50", "-XX:-UsePerfData", "-Dlog4j2.formatMsgNoLookups=true"};
  }
  if (major <= 20) {
    return {"-XX:+UseG1GC",
            "-XX:+UnlockExperimentalVMOptions",
            "-XX:MaxGCPauseMillis=30",
            "-XX:G1NewSizePercent=20",
            "-XX:G1ReservePercent=20",
            "-XX:-UsePerfData",
            "-Dlog4j2.formatMsgNoLookups=true"};
  }
  return {"-XX:+UseG1GC",
          "-XX:+UnlockExperimentalVMOptions",
          "-XX:MaxGCPauseMillis=20",
          "-XX:G1NewSizePercent=20",
          "-XX:G1ReservePercent=20",
          "-XX:SurvivorRatio=32",
          "-XX:-UsePerfData",
          "-Dlog4j2.formatMsgNoLookups=true"};
}

std::vector<std::string> build_game_arguments(const json& version, std::string_view host, uint16_t port) {
  // Searches the serialized list, so the option counts even inside an entry whose rules do not
  // match. Without a "game" list the text is "null" and the older form is used.
  const std::string game = arguments_of(version, "game").dump();
  const std::string port_text = std::to_string(port);
  if (game.find("--quickPlayMultiplayer") != std::string::npos) {
    return {"--quickPlayMultiplayer", std::string(host) + ":" + port_text};
  }
  return {"--server", std::string(host), "--port", port_text};
}

Result<std::vector<std::string>> assemble_launch_arguments(const ArgumentInputs& inputs) {
  const std::string memory = std::to_string(inputs.game.memory);
  // Largest and initial heap are equal: a `memory` of 4096 gives "-Xmx4096M" and "-Xms4096M".
  std::vector<std::string> arguments{"-Xmx" + memory + "M", "-Xms" + memory + "M"};
  const std::vector<std::string> flags = default_jvm_flags(inputs.plan.java);
  arguments.insert(arguments.end(), flags.begin(), flags.end());
  // Called only for its verdict; the options are added below exactly as the user gave them, after
  // the fixed flags, because Java takes the later of two settings of the same flag.
  TOLM_TRY(parse_advanced_jvm_options(inputs.game.jvm_args));
  arguments.insert(arguments.end(), inputs.game.jvm_args.begin(), inputs.game.jvm_args.end());
  // Taken from the map, so an added "-cp" carries the same text as a "${classpath}" in the
  // document.
  TOLM_TRY(append_jvm_arguments(arguments, inputs,
                                std::string(placeholder_value(inputs.placeholders, "classpath").value_or(""))));
  TOLM_TRY(append_logging(arguments, inputs));
  const json* main_class = json_member(inputs.plan.version, "mainClass");
  if (main_class == nullptr || !main_class->is_string()) return fail(kMissingMainClass);
  // Java hands everything behind the main class to the game, so no JVM option may be added after
  // this point.
  arguments.push_back(main_class->get<std::string>());
  // Everything so far is read by Java as its own options, the document's entries and the main
  // class included.
  TOLM_TRY(refuse_metadata_jvm_options(arguments));
  TOLM_ASSIGN_OR_RETURN(const std::vector<std::string> game, game_argument_templates(inputs.plan.version, inputs.os));
  TOLM_TRY(append_filled(arguments, game, inputs));
  // Added after the filling, so a host is never treated as a template.
  if (inputs.server) {
    const std::vector<std::string> join =
        build_game_arguments(inputs.plan.version, inputs.server->host, inputs.server->port);
    arguments.insert(arguments.end(), join.begin(), join.end());
  }
  // A width or height set alone is ignored.
  if (inputs.game.width && inputs.game.height) {
    arguments.insert(arguments.end(),
                     {"--width", std::to_string(*inputs.game.width), "--height", std::to_string(*inputs.game.height)});
  }
  return arguments;
}

}  // namespace tolm::engine
