// The argument list handed to Java at a launch: the placeholder values, the filling of the
// version document's argument templates, its rule-gated argument entries, the fixed JVM flags
// of each Java major, the server arguments of a join and the assembly of all of them. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "diagnostics/redaction.h"
#include "engine/engine.h"
#include "engine/plan.h"
#include "model/records.h"
#include "platform/system_info.h"

namespace tolm::engine {

inline constexpr const char* kUnresolvedArgument = "Unresolved launch argument: ";
inline constexpr const char* kMissingLoggingFile = "Missing logging file";
inline constexpr const char* kMissingMainClass = "Missing main class";
inline constexpr const char* kMissingGameArguments = "Missing game arguments";
inline constexpr char kClasspathSeparator = ':';
inline constexpr const char* kLauncherName = "TOLM";
inline constexpr const char* kLauncherVersion = "1.9.0";

// The placeholder values of one launch, (key, value).
using PlaceholderMap = std::vector<std::pair<std::string, std::string>>;

// What the placeholder values are made of.
struct PlaceholderInputs {
  const model::Account& account;
  // The player UUID as launched: for an offline profile already passed through the skin model.
  std::string player_uuid;
  std::string access_token;
  std::string game_version;  // the game's `version`, not the document's id
  std::filesystem::path data_dir;
  std::filesystem::path game_folder;
  std::filesystem::path game_assets;  // game_assets_folder (asset_layout.h)
  const nlohmann::json& version;      // the receipt's version document
  std::string classpath;              // classpath_text
};

// The 20 values: auth_player_name, version_name, game_directory, assets_root, game_assets
// (the folder old versions read their assets from), assets_index_name, auth_uuid (hyphens
// removed), auth_access_token, auth_session (the old session form "token:<access token>:<auth_uuid>"
// that versions up to 1.7.2 take), user_type ("msa" for a Microsoft account, else "legacy"),
// version_type, user_properties, natives_directory, launcher_name, launcher_version, classpath,
// classpath_separator (':'), library_directory, clientid and auth_xuid (both empty).
PlaceholderMap build_placeholders(const PlaceholderInputs& inputs);

// The class-path jars of the receipt under `data_dir`, joined with ':'.
std::string classpath_text(const std::filesystem::path& data_dir, const Plan& plan);

// A folder whose path holds ':' splits every class path or library path it is put on, so the
// game would start and not find its classes; such a launch fails with a text naming the folder.
Status check_path_separator_free(const std::filesystem::path& folder);

// Every "${key}" of the template replaced by the key's value in one pass: values are copied as
// they are and never scanned for placeholders again. A template holding a "${key}" the map lacks,
// or a "${" without its "}", fails with "Unresolved launch argument: " + the filled text (unknown
// placeholders left as written) redacted with `secrets`.
Result<std::string> fill_argument_template(std::string_view argument, const PlaceholderMap& placeholders,
                                           const diagnostics::KnownSecrets& secrets);

// The texts of a list of argument entries that apply on `os`: texts as they are, objects whose
// "rules" match with their "value" (a text, or the texts of a list). Anything but a list gives
// nothing.
std::vector<std::string> eval_argument_rules(const nlohmann::json& value, const platform::OperatingSystem& os);

// Whether one of the arguments is exactly "-cp".
bool find_classpath_flag(const std::vector<std::string>& arguments);

// The fixed garbage-collector and safety flags for Java `major` (below 16, 16 to 20, 21 on).
std::vector<std::string> default_jvm_flags(uint64_t major);

// The arguments that join `host`:`port` at start: "--quickPlayMultiplayer" "host:port" when the
// document's game arguments know that option, else "--server" host "--port" port.
std::vector<std::string> build_game_arguments(const nlohmann::json& version, std::string_view host, uint16_t port);

// What the argument list of a launch is assembled from.
struct ArgumentInputs {
  const model::Game& game;
  const Plan& plan;
  const PlaceholderMap& placeholders;
  const diagnostics::KnownSecrets& secrets;
  std::filesystem::path data_dir;
  std::filesystem::path game_folder;
  std::optional<JoinServer> server;
  platform::OperatingSystem os;
};

// Everything after the Java program on the command line: heap size, fixed flags, the user's
// options (checked by parse_advanced_jvm_options), the document's JVM arguments with the class
// path and library path added where it lacks them, the logging argument, the main class (all of
// these checked by refuse_metadata_jvm_options), the game arguments, the server and the window
// size. Fails with the texts above or the options'.
Result<std::vector<std::string>> assemble_launch_arguments(const ArgumentInputs& inputs);

}  // namespace tolm::engine
